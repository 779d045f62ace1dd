#pragma once

#include <QCoreApplication>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>

// One read at a time off the GUI thread, its result delivered on the GUI thread.
// A run requested while a read is in flight is dropped (not queued); cancel() makes the
// read in flight undeliverable and allows a new run at once. run(), cancel() and delivery
// all happen on the GUI thread. The read must not throw (its Value carries any failure);
// if it does anyway, the result is dropped and the reader is ready again.
template <typename Value>
class BackgroundRead {
public:
    BackgroundRead() : m_state(std::make_shared<State>()) {}
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    void run(std::function<Value()> read, std::function<void(Value)> deliver)
    {
        if (m_state->pending)
            return;
        m_state->pending = true;
        const QUuid generation = m_state->generation;
        std::weak_ptr<State> weak = m_state;
        QThreadPool::globalInstance()->start(
            [weak, generation, read = std::move(read), deliver = std::move(deliver)]() {
                std::shared_ptr<Value> value;
                try {
                    value = std::make_shared<Value>(read());
                } catch (...) {
                }
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weak, generation, value, deliver]() {
                        const std::shared_ptr<State> state = weak.lock();
                        if (!state || state->generation != generation)
                            return;
                        state->pending = false;
                        if (value)
                            deliver(std::move(*value));
                    },
                    Qt::QueuedConnection);
            });
    }

    void cancel()
    {
        m_state->generation = QUuid::createUuid();
        m_state->pending = false;
    }

    bool pending() const { return m_state->pending; }
    QUuid generation() const { return m_state->generation; }

private:
    struct State {
        QUuid generation = QUuid::createUuid();
        bool pending = false;
    };
    std::shared_ptr<State> m_state;
};
