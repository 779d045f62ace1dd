#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Keeps one running Tallyvane per user. The first instance listens on a socket in our
// private runtime folder; a second launch asks it to reopen and then exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // socketPath: where the running instance listens (a folder only we can enter).
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process became the running instance. False when another instance
    // answered: it has been asked to reopen, and this process should exit.
    bool claim();

    // The standard socket path below the runtime folder.
    static QString defaultSocketPath();

Q_SIGNALS:
    // Another launch asked the running instance to reopen.
    void reopenRequested();

private:
    bool askRunningInstance();
    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};
