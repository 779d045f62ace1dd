#include "notch/NotchRootMotion.h"

#include "ui/NotchLayout.h"
#include "notch/NotchViewModel.h"

#include <algorithm>

using namespace NotchLayout;

NotchRootMotion::NotchRootMotion(const NotchViewModel& model) : m_model(model) {}

AnimationCurve NotchRootMotion::badgeAnimation() const
{
    if (m_model.isExpanded())
        return NotchAnimation::reveal().delayed(std::min(0.18, 0.045 * double(m_model.snapshots().size())));
    return NotchAnimation::conceal();
}

std::optional<NotchRootMotion::Card> NotchRootMotion::currentCard() const
{
    const auto snapshot = m_model.hoveredSnapshot();
    if (!m_model.isExpanded() || !snapshot)
        return std::nullopt;
    const int i = *m_model.hoveredIndex();
    const bool target = m_model.dropTargetIndex() == i;
    TooltipCard card{*snapshot,
                     m_model.now(),
                     m_model.edge().cardDirection(),
                     m_model.showsNotes(),
                     m_model.workingThreads(snapshot->id),
                     m_model.isDropTarget(i),
                     target ? m_model.dropDestination() : std::nullopt,
                     target ? m_model.dropRows() : QList<NotchViewModel::DropRow>{},
                     target ? m_model.dropRowIndex() : std::nullopt};
    return Card{i, card};
}

QPointF NotchRootMotion::cardCentre(const Card& card) const
{
    // Along (from the strip's start) and depth of the card's centre.
    const double half = m_model.edge().isSide() ? (cardWidth + tailDepth) / 2
                                                : (m_model.cardMetrics(card.index).height + tailDepth) / 2;
    return {m_model.ringCenter(card.index), m_model.cardBase() + half};
}

void NotchRootMotion::sync(double now, bool reduceMotion)
{
    const auto pick = [reduceMotion](const AnimationCurve& curve) {
        return reduceMotion ? AnimationCurve::none() : curve;
    };
    const NotchViewModel& m = m_model;
    const bool expandedChanged = !m_first && m.isExpanded() != m_expanded;
    const bool hoverChanged = !m_first && m.hoveredIndex() != m_hovered;
    const std::optional<QUuid> momentID = m.moment() ? std::optional(m.moment()->id) : std::nullopt;
    const bool momentToggled = !m_first && momentID.has_value() != m_momentID.has_value();
    const AnimationCurve layout = pick(!expandedChanged && hoverChanged ? NotchAnimation::hover() : NotchAnimation::spring());
    const AnimationCurve first = AnimationCurve::none();

    // The body morphs between collapsed, expanded and moment.
    const auto follow = [&](AnimatedValue& value, double target, const AnimationCurve& curve) {
        if (value.target() != target)
            value.animateTo(target, m_first ? first : curve, now);
    };
    follow(bodyLength, m.notchLength(), layout);
    follow(bodyDepth, m.notchDepth(), layout);
    follow(stripLength, m.stripLength(), layout);
    follow(stripOpacity, m.moment() ? 0 : 1, pick(NotchAnimation::fade()));

    // Rings: one state per snapshot id.
    QHash<QString, Ring> kept;
    const auto& snapshots = m.snapshots();
    for (int i = 0; i < snapshots.size(); ++i) {
        const ProviderSnapshot& s = snapshots.at(i);
        const ProviderRing ring = ProviderRing::from(s, ActivitySummary::make(m.sessions().value(s.id)), m.refreshing().contains(s.id));
        Ring state;
        if (auto it = rings.find(s.id); it != rings.end()) {
            state = std::move(it.value());
            state.motion->update(ring, now, reduceMotion);
        } else {
            state.motion = std::make_shared<RingMotion>(ring);
            state.reveal.setValue(m.isExpanded() ? 1 : 0);
        }
        state.motion->updateLabel(ProviderRingPainter::cellLabel(s), now, reduceMotion);
        if (expandedChanged)
            state.reveal.animateTo(m.isExpanded() ? 1 : 0, pick(NotchAnimation::reveal().delayed(std::min(0.18, 0.045 * i))), now);
        follow(state.dropScale, m.dropTargetIndex() == i ? 1.12 : 1.0, pick(AnimationCurve::spring(0.28, 0.7)));
        kept.insert(s.id, std::move(state));
    }
    rings = std::move(kept);

    // Badges arrive after the rings and leave with the ease-in; a moment fades them.
    const double badgeTarget = m.isExpanded() && !m.moment() ? 1 : 0;
    follow(badges, badgeTarget, pick(expandedChanged || !momentToggled ? badgeAnimation() : NotchAnimation::fade()));
    follow(orbHover, m.isHoveringSettings() ? 1 : 0, pick(AnimationCurve::spring(0.36, 0.7)));
    follow(shelfOpen, m.isShelfOpen() ? 1 : 0, pick(AnimationCurve::spring(0.36, 0.7)));

    // The card: hover moves it, expansion springs it.
    const AnimationCurve cardCurve = pick(expandedChanged ? NotchAnimation::spring() : NotchAnimation::hover());
    const std::optional<Card> card = currentCard();
    if (card) {
        const QPointF centre = cardCentre(*card);
        const bool arriving = !shownCard || cardPresence.value(now) <= 0;
        if (arriving) {
            cardAlong.setValue(centre.x());
            cardDepth.setValue(centre.y());
            contentFade.setValue(1);
            previousContent.reset();
        } else {
            follow(cardAlong, centre.x(), cardCurve);
            follow(cardDepth, centre.y(), cardCurve);
            if (shownCard->card.snapshot.id != card->card.snapshot.id) {
                previousContent = shownCard->card;
                contentFade.setValue(0);
                contentFade.animateTo(1, pick(NotchAnimation::fade()), now);
            }
        }
        shownCard = card;
    }
    follow(cardPresence, card ? 1 : 0, cardCurve);

    // Moments cross-fade by identity, always with the fade.
    if (momentID != m_momentID) {
        for (Moment& old : moments)
            old.opacity.animateTo(0, NotchAnimation::fade(), now);
        if (m.moment()) {
            Moment fresh{*m.moment(), AnimatedValue(0), m.momentMaxWidth()};
            fresh.opacity.animateTo(1, NotchAnimation::fade(), now);
            moments.append(std::move(fresh));
        }
    } else if (m.moment() && !moments.isEmpty()) {
        // The room of the moment shown follows the notch (an edge change, a new screen).
        moments.last().maxWidth = m.momentMaxWidth();
    }
    prune(now);

    m_expanded = m.isExpanded();
    m_hovered = m.hoveredIndex();
    m_momentID = momentID;
    m_dropTarget = m.dropTargetIndex();
    m_first = false;
}

void NotchRootMotion::prune(double now)
{
    moments.erase(std::remove_if(moments.begin(), moments.end(),
                                 [&](const Moment& x) { return x.opacity.target() == 0 && !x.opacity.isMoving(now); }),
                  moments.end());
    if (shownCard && cardPresence.target() == 0 && !cardPresence.isMoving(now))
        shownCard.reset();
    if (previousContent && !contentFade.isMoving(now))
        previousContent.reset();
}

bool NotchRootMotion::isMoving(double now) const
{
    for (const AnimatedValue* v : {&bodyLength, &bodyDepth, &stripLength, &stripOpacity, &badges, &orbHover, &shelfOpen,
                                   &cardPresence, &cardAlong, &cardDepth, &contentFade}) {
        if (v->isMoving(now))
            return true;
    }
    for (const Ring& ring : rings) {
        if (ring.motion->isMoving(now) || ring.reveal.isMoving(now) || ring.dropScale.isMoving(now))
            return true;
    }
    for (const Moment& moment : moments) {
        if (moment.opacity.isMoving(now))
            return true;
    }
    return false;
}

bool NotchRootMotion::isLooping(bool reduceMotion) const
{
    if (reduceMotion || !m_model.isExpanded())
        return false;
    if (!m_model.moment()) {
        for (const ProviderSnapshot& s : m_model.snapshots()) {
            const auto activity = ActivitySummary::make(m_model.sessions().value(s.id));
            if (activity && activity->state != ActivitySummary::State::Idle)
                return true;
        }
    }
    const auto card = currentCard();
    return card && !card->card.isDropTarget && card->card.showsNotes && !card->card.working.isEmpty();
}
