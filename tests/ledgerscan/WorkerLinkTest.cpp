// The ledger worker runs every few minutes: it must start without loading the app's
// libraries (Qt Gui, Widgets, X11, D-Bus), only what a scan needs.
#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace {

// The DT_NEEDED entries of a 64-bit ELF file, from its dynamic section.
QStringList neededLibraries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const char* data = bytes.constData();
    const auto size = size_t(bytes.size());
    Elf64_Ehdr header;
    if (size < sizeof header)
        return {};
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    auto section = [&](size_t index) {
        Elf64_Shdr s{};
        const size_t at = header.e_shoff + index * header.e_shentsize;
        if (at + sizeof s <= size)
            std::memcpy(&s, data + at, sizeof s);
        return s;
    };
    QStringList needed;
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC)
            continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, data + at, sizeof entry);
            if (entry.d_tag == DT_NEEDED && strings.sh_offset + entry.d_un.d_val < size)
                needed << QString::fromLatin1(data + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

} // namespace

TEST(LedgerWorkerLinkTest, NeedsOnlyQtCoreSimdjsonAndTheRuntime)
{
    const QStringList needed = neededLibraries(QStringLiteral(TV_TALLYVANE_EXE));
    ASSERT_FALSE(needed.isEmpty()) << "no dynamic section read from " << TV_TALLYVANE_EXE;
    const QStringList allowed = {"libQt6Core.so", "libsimdjson.so", "libstdc++.so", "libgcc_s.so", "libc.so",
                                 "libm.so", "libdl.so", "libasan.so", "libubsan.so"};
    QStringList extra;
    for (const QString& library : needed) {
        const bool known = std::any_of(allowed.begin(), allowed.end(),
                                       [&](const QString& prefix) { return library.startsWith(prefix); });
        if (!known)
            extra << library;
    }
    EXPECT_TRUE(extra.isEmpty()) << "the worker executable also needs: " << extra.join(", ").toStdString();
}
