#include "platform/Terminals.h"

#include <X11/keysym.h>

#include <algorithm>

namespace platform {

namespace {

constexpr unsigned int kShift = 1;   // ShiftMask
constexpr unsigned int kControl = 4; // ControlMask
constexpr unsigned int kAlt = 8;     // Mod1Mask, where the standard keymap puts Alt and Meta

constexpr TerminalChord kShiftInsert{XK_Insert, kShift};
constexpr TerminalChord kCtrlShiftC{XK_c, kControl | kShift};
constexpr TerminalChord kCtrlShiftV{XK_v, kControl | kShift};

// C0: every character below a space.
QString controlCharacters()
{
    QString all;
    for (char16_t c = 0; c < 0x20; ++c)
        all.append(QChar(c));
    return all;
}

QList<TerminalBindings> makeTable()
{
    const auto names = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* name : list)
            out.append(QString::fromLatin1(name));
        return out;
    };
    return {
        // xterm(1), "Default Key Bindings": Shift+Insert is insert-selection(SELECT,
        // CUT_BUFFER0), SELECT being PRIMARY while selectToClipboard is false (its default).
        // No key copies: Ctrl+Shift+C reaches the program as ^C.
        {QStringLiteral("xterm"), names({"xterm", "XTerm"}), std::nullopt, kShiftInsert, PasteSource::primary},
        // uxterm is xterm with the UXTerm class.
        {QStringLiteral("uxterm"), names({"uxterm", "UXTerm"}), std::nullopt, kShiftInsert, PasteSource::primary},
        // urxvt(1), "Pasting": Shift+Insert inserts PRIMARY; the built-in Ctrl+Meta+C copies the
        // selection to CLIPBOARD (Meta is Alt in the standard keymap). Its default extensions
        // include confirm-paste (urxvtperl(3)): a paste holding any control character waits
        // behind "Pasting N control characters, continue? (y/n)" at the foot of the window,
        // which takes every key until y or n.
        {QStringLiteral("urxvt"), names({"urxvt", "URxvt", "rxvt-unicode", "rxvt"}), TerminalChord{XK_c, kControl | kAlt},
         kShiftInsert, PasteSource::primary, PasteQuestion{PasteQuestion::Where::inWindow, controlCharacters()}},
        // st(1), "SHORTCUTS" (Debian's stterm): Ctrl+Shift+C copies the selection to the
        // clipboard, Ctrl+Shift+V pastes it; both are st's own shortcuts, never passed on.
        {QStringLiteral("st"), names({"st", "st-256color", "stterm", "stterm-256color"}), kCtrlShiftC, kCtrlShiftV,
         PasteSource::clipboard},
        // kitty.conf(5): map ctrl+shift+c copy_to_clipboard, map ctrl+shift+v
        // paste_from_clipboard; a mapped action is kitty's, whatever is selected.
        {QStringLiteral("kitty"), names({"kitty"}), kCtrlShiftC, kCtrlShiftV, PasteSource::clipboard},
        // alacritty.yml (the package's example of the defaults): C with Control|Shift is Copy,
        // V with Control|Shift is Paste.
        {QStringLiteral("Alacritty"), names({"alacritty", "Alacritty"}), kCtrlShiftC, kCtrlShiftV, PasteSource::clipboard},
        // The Konsole handbook: Edit > Copy Ctrl+Shift+C, Edit > Paste Ctrl+Shift+V. Copy is
        // a menu action that does nothing for the terminal without a selection, so the key
        // may reach the program: it is not pressed. A paste of more than 8000 characters opens
        // "Confirm Paste", one with a control character that can stop or signal the program
        // (^C, ^D, BEL, ^S, ^Z, ESC, ^\) a dialog offering to filter them out.
        {QStringLiteral("Konsole"), names({"konsole", "org.kde.konsole"}), std::nullopt, kCtrlShiftV,
         PasteSource::clipboard,
         PasteQuestion{PasteQuestion::Where::dialog, QStringLiteral("\x03\x04\x07\x13\x1a\x1b\x1c"), {}, 8000}},
        // GNOME Terminal's help (txt-copy-paste) and its settings schema: copy
        // <Control><Shift>c, paste <Control><Shift>v. Its copy action is off while nothing is
        // selected, and the key then goes to the terminal as ^C.
        {QStringLiteral("GNOME Terminal"), names({"gnome-terminal", "gnome-terminal-server", "org.gnome.Terminal"}),
         std::nullopt, kCtrlShiftV, PasteSource::clipboard},
        // Xfce Terminal (a VTE terminal): Edit > Copy Ctrl+Shift+C and Edit > Paste
        // Ctrl+Shift+V, menu actions like GNOME Terminal's. Its misc-show-unsafe-paste-dialog
        // (on by default) opens "Potentially Unsafe Paste" for a text with a line break; the
        // dialog's default button pastes.
        {QStringLiteral("Xfce Terminal"), names({"xfce4-terminal", "Xfce4-terminal"}), std::nullopt, kCtrlShiftV,
         PasteSource::clipboard, PasteQuestion{PasteQuestion::Where::dialog, QStringLiteral("\n\r")}},
        // terminator_config(5): copy <Ctrl><Shift>C, paste <Ctrl><Shift>V, and smart_copy
        // (default True) lets the copy key pass through when nothing is selected.
        {QStringLiteral("Terminator"), names({"terminator"}), std::nullopt, kCtrlShiftV, PasteSource::clipboard},
        // Tilix's settings schema: terminal-copy <Ctrl><Shift>c, terminal-paste <Ctrl><Shift>v;
        // its copy action, too, is a window action. unsafe-paste-alert (on by default) opens a
        // dialog for a command with "sudo" in it that a line break would run.
        {QStringLiteral("Tilix"), names({"tilix", "com.gexperts.Tilix"}), std::nullopt, kCtrlShiftV,
         PasteSource::clipboard, PasteQuestion{PasteQuestion::Where::dialog, QStringLiteral("\n\r"), QStringLiteral("sudo")}},
        // LXTerminal (LXDE's, a VTE terminal): its default accelerators copy with
        // <Control><Shift>C and paste with <Control><Shift>V (Edit menu); copy, a menu action,
        // is not pressed. It asks nothing about a paste.
        {QStringLiteral("LXTerminal"), names({"lxterminal"}), std::nullopt, kCtrlShiftV, PasteSource::clipboard},
        // QTerminal (LXQt's): Copy Selection Ctrl+Shift+C, Paste Clipboard Ctrl+Shift+V in its
        // default shortcuts; its "confirm multiline paste" is off as installed.
        {QStringLiteral("QTerminal"), names({"qterminal"}), std::nullopt, kCtrlShiftV, PasteSource::clipboard},
        // MATE Terminal (GNOME Terminal 2's successor): copy <Control><Shift>c, paste
        // <Control><Shift>v in its settings schema; no question about a paste.
        {QStringLiteral("MATE Terminal"), names({"mate-terminal"}), std::nullopt, kCtrlShiftV, PasteSource::clipboard},
        // sakura(1): Ctrl+Shift+C copies, Ctrl+Shift+V pastes (its default copy_key and
        // paste_key with the default add_key modifiers); no question about a paste.
        {QStringLiteral("Sakura"), names({"sakura"}), std::nullopt, kCtrlShiftV, PasteSource::clipboard},
    };
}

// Terminals whose bindings are not in the table: the text is left on the clipboard for
// them, and no key is pressed.
const QStringList& otherTerminals()
{
    static const QStringList names{
        QStringLiteral("org.gnome.console"), QStringLiteral("kgx"), QStringLiteral("foot"), QStringLiteral("footclient"),
        QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("wezterm"),
        QStringLiteral("ghostty"),
        QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("terminology"),
        QStringLiteral("guake"), QStringLiteral("tilda"), QStringLiteral("yakuake"), QStringLiteral("warp"),
        QStringLiteral("dev.warp.warp"), QStringLiteral("cool-retro-term"), QStringLiteral("contour"),
        QStringLiteral("rio"), QStringLiteral("blackbox"), QStringLiteral("com.raggesilver.blackbox"),
        QStringLiteral("eterm"), QStringLiteral("aterm"), QStringLiteral("mlterm"), QStringLiteral("roxterm"),
        QStringLiteral("deepin-terminal"), QStringLiteral("cosmic-term"), QStringLiteral("ptyxis"),
        QStringLiteral("org.gnome.ptyxis"),
    };
    return names;
}

bool named(const AppWindow& window, const QStringList& names)
{
    const auto known = [&](const QString& name) { return !name.isEmpty() && names.contains(name, Qt::CaseInsensitive); };
    return known(window.appClass) || known(window.appInstance);
}

} // namespace

const QList<TerminalBindings>& terminalTable()
{
    static const QList<TerminalBindings> table = makeTable();
    return table;
}

bool asksBeforePasting(const TerminalBindings& terminal, const QString& text)
{
    const PasteQuestion& question = terminal.asks;
    if (question.where == PasteQuestion::Where::none)
        return false;
    if (question.longerThan > 0 && text.size() > question.longerThan)
        return true;
    const bool held = std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return question.characters.contains(c); });
    return held && (question.together.isEmpty() || text.contains(question.together));
}

const TerminalBindings* terminalBindings(const AppWindow& window)
{
    for (const TerminalBindings& entry : terminalTable())
        if (named(window, entry.wmClasses))
            return &entry;
    return nullptr;
}

bool isTerminalWindow(const AppWindow& window)
{
    return terminalBindings(window) || named(window, otherTerminals());
}

} // namespace platform
