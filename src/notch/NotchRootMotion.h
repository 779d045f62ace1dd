#pragma once

// What the root view shows between two states: the animated values behind
// the notch body's morph, the rings' staggered reveal, the badges, the card
// and the moments. The view model stays the one source of truth; this only
// remembers where each animation is, as the drawing framework would.

#include "ui/NotchAnimation.h"
#include "notch/NotchMoment.h"
#include "ui/ProviderRing.h"
#include "notch/TooltipCard.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class NotchViewModel;

class NotchRootMotion {
public:
    struct Ring {
        std::shared_ptr<RingMotion> motion;
        AnimatedValue reveal;     // 0 hidden in the edge, 1 shown
        AnimatedValue dropScale{1};
    };
    struct Moment {
        NotchMoment moment;
        AnimatedValue opacity;
        // The width its text is laid out in: the room it had while it was the notch's moment,
        // kept as it fades out, so the text does not wrap anew in the strip's narrower room.
        double maxWidth = 0;
    };
    struct Card {
        int index = -1;
        TooltipCard card;
    };

    explicit NotchRootMotion(const NotchViewModel& model);

    // Takes the model's current values, starting the transitions their
    // changes call for, at time now.
    void sync(double now, bool reduceMotion);
    bool isMoving(double now) const;
    // Lets go of moments and cards that have finished fading out.
    void prune(double now);
    // Whether anything loops on its own (activity arcs, busy status rings).
    bool isLooping(bool reduceMotion) const;

    // The curve of the badges when the notch expands or folds.
    AnimationCurve badgeAnimation() const;
    // The card the model asks for now: a ring is hovered while expanded.
    std::optional<Card> currentCard() const;

    AnimatedValue bodyLength;
    AnimatedValue bodyDepth;
    AnimatedValue stripLength;
    AnimatedValue stripOpacity{1};
    AnimatedValue badges;  // 1 shown, 0 hidden
    AnimatedValue orbHover;
    AnimatedValue shelfOpen;
    AnimatedValue cardPresence;
    AnimatedValue cardAlong;
    AnimatedValue cardDepth;
    AnimatedValue contentFade{1};  // new content over the previous one

    QHash<QString, Ring> rings;
    QList<Moment> moments;
    std::optional<Card> shownCard;     // the card drawn (also while it fades out)
    std::optional<TooltipCard> previousContent;

private:
    QPointF cardCentre(const Card& card) const;

    const NotchViewModel& m_model;
    bool m_expanded = false;
    std::optional<int> m_hovered;
    std::optional<QUuid> m_momentID;
    std::optional<int> m_dropTarget;
    bool m_first = true;
};
