#pragma once

// A usage provider whose answers a test scripts, and which can hold a fetch
// open until the test releases it.

#include "usage/UsageProvider.h"

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

// A gate a fetch waits at; opening it resumes the fetch at once.
class FetchGate {
public:
    // The awaitable; it refers to the gate, since awaiting may copy it.
    struct Wait {
        FetchGate* gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { gate->m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    Wait wait() { return Wait{this}; }

    void open()
    {
        m_open = true;
        if (auto handle = std::exchange(m_waiting, {}))
            handle.resume();
    }
    bool isWaiting() const { return bool(m_waiting); }

private:
    bool m_open = false;
    std::coroutine_handle<> m_waiting;
};

class FakeProvider : public UsageProvider {
public:
    using Answer = std::function<ProviderSnapshot(const FakeProvider&)>;

    explicit FakeProvider(QString id, QString name = {}, ProviderGlyph glyph = ProviderGlyph::Claude)
        : m_id(std::move(id)), m_name(name.isEmpty() ? m_id : std::move(name)), m_glyph(glyph)
    {
    }

    QString id() const override { return m_id; }
    QString displayName() const override { return m_name; }
    ProviderGlyph glyph() const override { return m_glyph; }
    std::optional<ProviderAccount> account() override
    {
        ++accountCalls;
        return accountValue;
    }
    SignInRoute signInRoute() const override { return route; }
    bool isAccountSettled() const override { return !accountGate; }
    // While accountGate is set, the account is still being looked for until the gate opens.
    QCoro::Task<std::optional<ProviderAccount>> settledAccount() override
    {
        if (accountGate)
            co_await accountGate->wait();
        std::optional<ProviderAccount> account = accountValue;
        co_return account;
    }
    void presentSignIn() override { ++presentCalls; }
    void forgetCredentials() override { ++forgetCalls; }

    QCoro::Task<ProviderSnapshot> fetch() override
    {
        ++fetchCalls;
        Answer answer = answers.empty() ? defaultAnswer : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (holdFetches) {
            auto gate = std::make_shared<FetchGate>();
            gates.push_back(gate);
            co_await gate->wait();
        }
        ++answeredFetches;
        co_return answer(*this);
    }

    // A reading with one window at this fraction.
    ProviderSnapshot reading(double fraction, QString windowID = QStringLiteral("session")) const
    {
        ProviderSnapshot s;
        s.id = m_id;
        s.displayName = m_name;
        s.glyph = m_glyph;
        s.status = ProviderStatus::ok();
        LimitWindow w;
        w.id = std::move(windowID);
        w.label = QStringLiteral("Session");
        w.usedFraction = fraction;
        s.windows = {w};
        return s;
    }
    static Answer ok(double fraction)
    {
        return [fraction](const FakeProvider& p) { return p.reading(fraction); };
    }
    template <typename Error>
    static Answer fails(Error error)
    {
        return [error](const FakeProvider&) -> ProviderSnapshot { throw error; };
    }
    // Opens the oldest waiting gate.
    void release()
    {
        for (auto& gate : gates)
            if (gate->isWaiting()) {
                gate->open();
                return;
            }
    }

    std::deque<Answer> answers;
    Answer defaultAnswer = ok(0.25);
    bool holdFetches = false;
    int answeredFetches = 0;  // fetches that reached their answer (held ones once released)
    std::vector<std::shared_ptr<FetchGate>> gates;
    std::optional<ProviderAccount> accountValue = ProviderAccount{std::nullopt, std::nullopt, QStringLiteral("test"), std::nullopt};
    SignInRoute route = SignInRoute::modal(QStringLiteral("Fake"));
    std::shared_ptr<FetchGate> accountGate;
    int fetchCalls = 0;
    int forgetCalls = 0;
    int presentCalls = 0;
    int accountCalls = 0;

private:
    QString m_id;
    QString m_name;
    ProviderGlyph m_glyph;
};
