#pragma once

// The notch's usage actions reach the usage store (refresh every provider or one, retry
// one, sign in to one), and the store's sign-ins come back as notch moments: when one starts
// from a ring, when a background login ends without success, and when fresh readings show
// the provider connected. Built once the store runs; the notch and the store outlive it.

#include "usage/BackgroundSignIn.h"

#include <QObject>
#include <QString>

class NotchWindowController;
class UsageStore;

class UsageActionRoute final : public QObject {
    Q_OBJECT
public:
    UsageActionRoute(NotchWindowController& notch, UsageStore& store, QObject* parent = nullptr);
    ~UsageActionRoute() override;

    // Starts the provider's sign-in and says so in the notch; an unknown provider does nothing.
    void signIn(const QString& id);

private:
    void signInFinished(const QString& id, const BackgroundSignIn::Outcome& outcome);
    void signedIn(const QString& id);

    NotchWindowController& m_notch;
    UsageStore& m_store;
};
