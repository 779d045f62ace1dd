#include "settings/ReleaseNotes.h"

namespace {

// QString from UTF-8 source text.
QString t(const char8_t* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

QList<ReleaseNote> makeNotes()
{
    return {
        {QStringLiteral("2.2.8"), t(u8"Antigravity, back in view."), {
            {t(u8"Antigravity usage, threads and working state"),
             t(u8"Tallyvane reads Antigravity 2's weekly and five-hour limits from Antigravity itself, lists your conversations by project in Notes, and shows when a conversation or one of its agents is working.")},
            {t(u8"Lifetime history refreshes through very long records"),
             t(u8"An unusually long line in an agent's history no longer stops the refresh. Tallyvane reads what it needs from that record and keeps counting.")},
        }},
        {QStringLiteral("2.2.7"), t(u8"Claude usage, in step with your limits."), {
            {t(u8"Weekly usage leads when there is no session limit"),
             t(u8"When Claude reports no session limit, the notch follows your weekly All models usage. The usage card no longer adds an empty Current session row. Reported session limits and individual model limits remain supported.")},
        }},
        {QStringLiteral("2.2.6"), t(u8"Keep your lifetime history moving."), {
            {t(u8"Refresh through large Codex conversations"),
             t(u8"Large conversation compaction records no longer block lifetime history refresh. Tallyvane streams past that context and continues counting usage, preserving your saved history.")},
            {t(u8"More helpful history errors"),
             t(u8"History refresh now tells an oversized record, an unreadable file and a timeout apart, instead of giving the same disk-space suggestion for every failure.")},
        }},
        {QStringLiteral("2.2.5"), t(u8"Keep Claude usage up to date."), {
            {t(u8"Recover from an expired Claude login"),
             t(u8"Tallyvane can renew an expired saved login when no Claude Code process is detected using it. When Claude Code is using that login, Tallyvane waits for it to renew.")},
            {t(u8"Clearer renewal diagnostics"),
             t(u8"A small local log records renewal outcomes without storing credentials, making connection issues easier to investigate.")},
        }},
        {QStringLiteral("2.2.3"), t(u8"Make yourself at home."), {
            {t(u8"A welcoming new installer"),
             t(u8"A custom jade installation window guides you from download to Applications, with sharp artwork on Retina displays.")},
        }},
        {QStringLiteral("2.2.2"), t(u8"A better first impression."), {
            {t(u8"An icon made for macOS"),
             t(u8"The Tallyvane mark now uses native macOS icon sizing in the Dock, the file manager, and Applications.")},
        }},
        {QStringLiteral("2.2.0"), t(u8"Ready for your computer."), {
            {t(u8"Verified updates, delivered in the app"),
             t(u8"Tallyvane checks for signed updates and verifies each download before installation.")},
            {t(u8"More resilient local storage"),
             t(u8"Notes, attachments, preferences, and usage history now have stronger recovery and interrupted-write protection.")},
        }},
        {QStringLiteral("2.1.0"), t(u8"Meet Tallyvane."), {
            {t(u8"A new name and a new mark"),
             t(u8"The ribbon T, green orbit, and activity arc bring Tallyvane to the Dock, menu bar, and settings.")},
            {t(u8"See when your agents are working"),
             t(u8"The inner arc of the menu-bar mark moves while a connected agent generates, then disappears when work ends. Reduce Motion keeps it still.")},
            {t(u8"Your workspace comes with you"),
             t(u8"The local upgrade preserves notes, attachments, shelf items, shortcuts, preferences, and usage history.")},
        }},
        {QStringLiteral("2.0.0"), t(u8"The notch learns to act: a workspace, capture, Send to, and Spaces."), {
            {t(u8"A workspace beside the notch"),
             t(u8"Tap Right Shift twice and a panel of notes grows out of the notch: ideas, answers for later, the next prompt to try. Sections, search, done, merge, files. Everything on the keyboard.")},
            {t(u8"Capture from any app"),
             t(u8"Select text anywhere and tap Left Shift twice. It becomes a note with the app it came from, and the notch says so. Needs Accessibility, asked for when you switch it on.")},
            {t(u8"Send notes to an agent"),
             t(u8"Select notes and choose one of your agents: the text is copied as one block, its Space comes up, and its window comes forward. Ctrl+↩ repeats.")},
            {t(u8"Switch Spaces instantly"),
             t(u8"The Space engine is now built in, with nothing else to install. Ctrl+Alt+Super arrows and digits, an optional instant swipe, and the notch announcing the Space. Session rows in the tooltip say which Space they are on and go there on click.")},
            {t(u8"The notch speaks in moments"),
             t(u8"When the app does something — a Space switched, a selection captured — the notch swells, says one line, and settles. No second HUD anywhere.")},
            {t(u8"Explore Tallyvane"),
             t(u8"A welcome window on first launch, and in the notch's menu after, with the switch for each feature at the foot of its page.")},
        }},
        {QStringLiteral("1.5.0"), t(u8"Two more providers, and a live account plan that was silently dropped."), {
            {t(u8"Grok is a new ring"),
             t(u8"SuperGrok's weekly Grok Build allowance, read from the same billing endpoint the CLI uses, with the session in ~/.grok/auth.json.")},
            {t(u8"OpenCode's Go plan is a new ring"),
             t(u8"Reads the Go plan's official usage endpoint with the key OpenCode itself stores on sign-in — no second sign-in.")},
            {t(u8"A real Codex account went unmetered"),
             t(u8"Codex's live reading only recognised a 5-hour and a 7-day window. A free-plan account's real limit was a 30-day one, which fell through unnoticed and showed as nothing metered on an account that was genuinely tracked.")},
            {t(u8"Switching a provider off now really stops it"),
             t(u8"Opening Settings could still read a switched-off provider's account, and a reply already in flight could restore a reading you had just asked it to forget.")},
            {t(u8"Local builds work without a certificate"),
             t(u8"make build and make test now sign themselves automatically when the maintainer's Developer ID isn't present — no Apple account needed to work on this.")},
        }},
        {QStringLiteral("1.4.1"), t(u8"Waking from sleep no longer erases a reading."), {
            {t(u8"A ring survives waking your computer"),
             t(u8"A brief window right after sleep, where macOS won't allow a keychain prompt yet, was mistaken for being signed out — which erased the reading and left \"waiting for the first reading\" on screen. It now ages the number instead of throwing it away, and picks back up on its own.")},
        }},
        {QStringLiteral("1.4.0"), t(u8"Two more accounts, four fixes, and honest duplicates."), {
            {t(u8"Multiple Claude Code accounts"),
             t(u8"Keep a work login apart with CLAUDE_CONFIG_DIR? It now gets its own ring, its own limits, and its own row in Settings, beside your personal one.")},
            {t(u8"GLM added"),
             t(u8"Z.ai's Coding Plan reads live now too, with a key borrowed from whichever tool already holds one.")},
            {t(u8"A stuck Claude ring recovers on its own"),
             t(u8"One momentary failure — the computer waking from sleep, most often — used to lock the ring until the app restarted. It now clears itself on the next check.")},
            {t(u8"Cursor sessions stop reporting work that already ended"),
             t(u8"A crashed or abandoned chat could read as \"still working\" for a day or more. It now notices when the writing has actually stopped.")},
            {t(u8"A months-old duplicate can no longer win"),
             t(u8"Claude Code files a new keychain entry on every token rotation. An account signed in for a while could pick an old, expired one at random and show \"waiting for the first reading\" forever.")},
            {t(u8"A stray click no longer pins the notch open"),
             t(u8"Clicking near the screen edge before the notch had even opened could leave it stuck open with nothing on screen explaining why.")},
        }},
        {QStringLiteral("1.3.0"), t(u8"Codex reads live, and Always show stays on."), {
            {t(u8"Codex is read live instead of from a log"),
             t(u8"The figure came from a file Codex writes during a turn, so it was as old as the last time you used it — three days stale in one case. Tallyvane now asks Codex itself, and matches its own panel.")},
            {t(u8"The Codex ring notices the desktop app"),
             t(u8"It only ever watched the files the CLI and the VS Code extension write, so work done in the desktop app never made it spin.")},
            {t(u8"Always show no longer turns itself off"),
             t(u8"Clicking the notch toggled the same flag the setting used, so a stray click quietly put it back to showing on hover.")},
            {t(u8"Far fewer keychain prompts"),
             t(u8"Once a token expired, every check went back to the keychain — a prompt a minute. It now reads the secret only when the owning app has changed it, and never retries a refusal on a timer.")},
            {t(u8"A paused limit is shown as paused"),
             t(u8"Some limits are reached while the headline still shows room. The ring reads as spent and says when it lifts.")},
            {t(u8"Long messages are no longer cut off"),
             t(u8"A tooltip with something to explain reserved one line for it however much it said.")},
        }},
        {QStringLiteral("1.2.0"), t(u8"Every session, and a tooltip that fits on the screen."), {
            {t(u8"Tooltips are no longer cut off"),
             t(u8"A card is centred on the ring it belongs to, so the first and last providers threw half of it past the end of the panel — and what fell off was the title. The panel now keeps room for it.")},
            {t(u8"As many sessions as your screen can hold"),
             t(u8"The list was capped at four whatever you were running on. It is now solved for the display: ten on a large one, and \"and N more\" only when there is genuinely no room for the rest.")},
            {t(u8"The ones that need you come first"),
             t(u8"Waiting, then busy, then idle — so if anything is summarised away, it is what matters least.")},
        }},
        {QStringLiteral("1.1.0"), t(u8"Antigravity's real numbers, and a switch that stays off."), {
            {t(u8"Antigravity shows its actual quota"),
             t(u8"Google will not answer Tallyvane directly, so it asks Antigravity's own language server instead — the same place Antigravity's usage panel gets its figure.")},
            {t(u8"Usage reads both ways"),
             t(u8"\"12% used · 88% left\", so a reading lines up with whichever end your vendor happens to show.")},
            {t(u8"A way back from a declined keychain prompt"),
             t(u8"Declining no longer looks like being signed out, and Allow access… asks macOS again.")},
            {t(u8"Switching a provider off now sticks"),
             t(u8"It stopped being read but its last reading was kept, so the ring came back at the next launch.")},
            {t(u8"Distant resets show a date"),
             t(u8"A limit renewing in four weeks said \"Mon\", which read as this Monday. It says \"28 Sep\".")},
        }},
        {QStringLiteral("1.0.0"), t(u8"The first release."), {
            {t(u8"Put the notch anywhere"),
             t(u8"Right, left, top or bottom. It keeps clear of the Dock and the menu bar, and follows when the Dock moves.")},
            {t(u8"It joins your computer's own notch"),
             t(u8"On the top edge it takes the hardware's shape, so the two read as one rather than as a bar parked underneath.")},
            {t(u8"Claude, Cursor, Codex and Gemini"),
             t(u8"Each read from the tool already signed in on this computer. Tallyvane never asks for a password.")},
            {t(u8"Choose where Tallyvane appears"),
             t(u8"In the Dock, in the menu bar, or nowhere at all.")},
        }},
    };
}

} // namespace

const QList<ReleaseNote>& ReleaseNote::all()
{
    static const QList<ReleaseNote> notes = makeNotes();
    return notes;
}

std::optional<ReleaseNote> ReleaseNote::pending(const QString& current, const std::optional<QString>& lastSeen,
                                                const QList<ReleaseNote>& notes)
{
    if (lastSeen && *lastSeen == current)
        return std::nullopt;
    for (const ReleaseNote& note : notes) {
        if (note.version == current)
            return note;
    }
    return std::nullopt;
}
