// The focused text field of an application, found on the AT-SPI accessibility bus: the
// session bus names the bus (org.a11y.Bus), the registry lists the applications on it, and
// each application's tree is searched for the element that has the focus. Every call is
// short and bounded; an application that does not answer counts as having no field.

#include "platform/FocusedText.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QList>
#include <QLoggingCategory>
#include <QUuid>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcAtspi, "com.orvale.tallyvane.accessibility")

constexpr int kCallTimeoutMs = 250;
constexpr int kMaxDepth = 12;     // the window is depth 0; 12 levels in all
constexpr int kMaxElements = 2000; // a large tree is not searched to its end
constexpr qint64 kSearchMs = 300;  // nor is a slow one: the search runs on the GUI thread

// AT-SPI's state bits and the role of a password field (atspi-constants).
constexpr int kStateEditable = 7;
constexpr int kStateFocused = 12;
constexpr quint32 kRolePasswordText = 40;

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

struct Reference {
    QString service;
    QDBusObjectPath path;
};

const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Reference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

} // namespace platform

Q_DECLARE_METATYPE(platform::Reference)

namespace platform {

namespace {

class AtspiFocusedText final : public FocusedText {
public:
    AtspiFocusedText()
    {
        qDBusRegisterMetaType<Reference>();
        qDBusRegisterMetaType<QList<Reference>>();
    }

    ~AtspiFocusedText() override
    {
        if (m_connected)
            QDBusConnection::disconnectFromBus(m_name);
    }

    bool isAvailable() override { return bus().has_value(); }

    bool hasFocusedEditableText(qint32 pid) override
    {
        const std::optional<QDBusConnection> connection = bus();
        if (!connection)
            return false;
        const std::optional<QList<Reference>> apps = children(*connection, {QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath(kRoot)});
        if (!apps)
            return false;
        m_elapsed.start();
        for (const Reference& app : *apps) {
            if (processOf(*connection, app.service) != pid)
                continue;
            int budget = kMaxElements;
            if (searchFocused(*connection, app, 0, budget))
                return true;
        }
        return false;
    }

private:
    // The accessibility bus, connected once; none while the session bus does not name one.
    std::optional<QDBusConnection> bus()
    {
        if (m_connected) {
            QDBusConnection connection(m_name);
            if (connection.isConnected())
                return connection;
            QDBusConnection::disconnectFromBus(m_name);
            m_connected = false;
        }
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return std::nullopt;
        // Asking for the address starts the bus when the desktop has not yet (D-Bus activation).
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = session.call(ask, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const QString address = reply.arguments().first().toString();
        if (address.isEmpty())
            return std::nullopt;
        m_name = QStringLiteral("tallyvane-a11y-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDBusConnection connection = QDBusConnection::connectToBus(address, m_name);
        if (!connection.isConnected()) {
            qCInfo(lcAtspi) << "the accessibility bus does not accept us:" << connection.lastError().message();
            QDBusConnection::disconnectFromBus(m_name);
            return std::nullopt;
        }
        m_connected = true;
        return connection;
    }

    static QDBusMessage call(const QDBusConnection& connection, const Reference& element, const QString& method)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path.path(), kAccessible, method);
        return connection.call(message, QDBus::Block, kCallTimeoutMs);
    }

    static std::optional<QList<Reference>> children(const QDBusConnection& connection, const Reference& element)
    {
        const QDBusMessage reply = call(connection, element, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const auto argument = reply.arguments().first().value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a(so)"))
            return std::nullopt;
        QList<Reference> list;
        argument >> list;
        return list;
    }

    static std::optional<qint32> processOf(const QDBusConnection& connection, const QString& service)
    {
        const QDBusReply<uint> pid = connection.interface()->servicePid(service);
        return pid.isValid() ? std::optional<qint32>(qint32(pid.value())) : std::nullopt;
    }

    // The element's state bits, or none.
    static std::optional<QList<uint>> states(const QDBusConnection& connection, const Reference& element)
    {
        const QDBusMessage reply = call(connection, element, QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const auto argument = reply.arguments().first().value<QDBusArgument>();
        QList<uint> words;
        argument >> words;
        return words;
    }

    static bool has(const QList<uint>& words, int bit)
    {
        return words.size() > bit / 32 && (words.at(bit / 32) & (1u << (bit % 32))) != 0;
    }

    static std::optional<quint32> role(const QDBusConnection& connection, const Reference& element)
    {
        const QDBusMessage reply = call(connection, element, QStringLiteral("GetRole"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().first().toUInt();
    }

    // Depth first, pre-order: the focused element, which must be editable text and not a
    // password field. Elements that do not answer are passed over.
    bool searchFocused(const QDBusConnection& connection, const Reference& element, int depth, int& budget)
    {
        if (depth >= kMaxDepth || --budget < 0 || m_elapsed.elapsed() > kSearchMs)
            return false;
        const std::optional<QList<uint>> words = states(connection, element);
        if (words && has(*words, kStateFocused))
            return has(*words, kStateEditable) && role(connection, element) != kRolePasswordText;
        const std::optional<QList<Reference>> below = children(connection, element);
        if (!below)
            return false;
        for (const Reference& child : *below)
            if (searchFocused(connection, child, depth + 1, budget))
                return true;
        return false;
    }

    QString m_name;
    bool m_connected = false;
    QElapsedTimer m_elapsed;
};

} // namespace

std::unique_ptr<FocusedText> makeAtspiFocusedText()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    return std::make_unique<AtspiFocusedText>();
}

} // namespace platform
