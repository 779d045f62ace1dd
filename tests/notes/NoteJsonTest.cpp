#include "notes/NoteJson.h"

#include "notes/NoteTestSupport.h"
#include "notes/NotePrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace notetest;

namespace {

const char* const minimalNote = R"({"id": "0b6f2a9e-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "text": "hi", "createdAt": "2025-03-07T09:41:05Z"})";

QByteArray documentWith(const QByteArray& noteObject)
{
    return R"({"schemaVersion": 1, "revision": 3, "notes": [)" + noteObject + "]}";
}

Note fullNote()
{
    Note n = note(QStringLiteral("text with \"quotes\" and a \u0000 NUL"));
    n.updatedAt = at(60);
    n.captureMetadata = CaptureMetadata{QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal"),
                                        CaptureMetadata::Method::clipboard};
    n.attachments = {attachment(QStringLiteral("a.txt")), attachment(QStringLiteral("b.png"))};
    n.providerID = QStringLiteral("claude");
    n.providerName = QStringLiteral("Claude");
    n.projectPath = QStringLiteral("/home/me/app");
    n.threadID = QStringLiteral("claude:1");
    n.threadName = QStringLiteral("Fix it");
    n.doneAt = at(120);
    n.isSubheading = true;
    return n;
}

} // namespace

TEST(NoteJsonTest, DocumentRoundTripsExactly)
{
    WorkspaceDocument document;
    document.revision = std::numeric_limits<std::uint64_t>::max();
    document.notes = {fullNote(), marker(QStringLiteral("Section")), note(QStringLiteral("plain"))};
    const QByteArray bytes = NoteJson::encodeDocument(document);
    EXPECT_TRUE(bytes.contains("\"revision\": 18446744073709551615,")) << bytes.constData();
    EXPECT_EQ(NoteJson::decodeDocument(bytes), document);
    EXPECT_EQ(NoteJson::revisionOf(bytes), std::numeric_limits<std::uint64_t>::max());
}

TEST(NoteJsonTest, WrittenFormIsPrettySortedUpperCaseWithoutUnsetKeys)
{
    Note n = note(QStringLiteral("x"));
    const QByteArray bytes = NoteJson::encodeDocument(WorkspaceDocument{1, 7, {n}});
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains(NoteJson::uuidText(n.id)));
    EXPECT_EQ(NoteJson::uuidText(n.id), NoteJson::uuidText(n.id).toUpper());
    EXPECT_TRUE(text.contains(QStringLiteral("\"createdAt\": \"2025-06-15T15:06:40Z\"")));
    for (const char* absent : {"attachments", "captureMetadata", "doneAt", "providerID", "threadName", "null"})
        EXPECT_FALSE(bytes.contains(absent)) << absent;
    // Keys appear in sorted order, each object on its own indented lines.
    const QStringList order{QStringLiteral("\"createdAt\""), QStringLiteral("\"id\""), QStringLiteral("\"isSubheading\""),
                            QStringLiteral("\"kind\""), QStringLiteral("\"text\""), QStringLiteral("\"updatedAt\""),
                            QStringLiteral("\"revision\""), QStringLiteral("\"schemaVersion\"")};
    qsizetype last = text.indexOf(QStringLiteral("\"notes\""));
    for (const QString& key : order) {
        const qsizetype here = text.indexOf(key);
        EXPECT_GT(here, last) << key.toStdString();
        last = here;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("\n    \"revision\": 7,\n")));
}

TEST(NoteJsonTest, MinimalNoteReadsWithDefaults)
{
    const WorkspaceDocument document = NoteJson::decodeDocument(documentWith(minimalNote));
    ASSERT_EQ(document.notes.size(), 1);
    const Note& n = document.notes.first();
    EXPECT_EQ(n.id, QUuid::fromString(QStringLiteral("0B6F2A9E-1C2D-4E5F-8A9B-0C1D2E3F4A5B")));
    EXPECT_EQ(n.updatedAt, n.createdAt);
    EXPECT_EQ(n.createdAt, QDateTime(QDate(2025, 3, 7), QTime(9, 41, 5), Qt::UTC));
    EXPECT_FALSE(n.captureMetadata);
    EXPECT_TRUE(n.attachments.isEmpty());
    EXPECT_FALSE(n.providerID || n.projectPath || n.threadID || n.providerName || n.threadName);
    EXPECT_FALSE(n.isDone());
    EXPECT_EQ(n.kind, Note::Kind::note);
    EXPECT_FALSE(n.isSubheading);

    const QByteArray nulls = R"({"id": "0b6f2a9e-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "text": "", "createdAt": "2025-03-07T09:41:05Z",
        "updatedAt": null, "kind": null, "isSubheading": null, "doneAt": null, "attachments": null, "unknown": [1]})";
    const Note fromNulls = NoteJson::decodeDocument(documentWith(nulls)).notes.first();
    EXPECT_EQ(fromNulls.updatedAt, fromNulls.createdAt);
    EXPECT_EQ(fromNulls.kind, Note::Kind::note);
    EXPECT_FALSE(fromNulls.isSubheading);
}

TEST(NoteJsonTest, MalformedFilesFailAsAWhole)
{
    const QByteArray id = R"("id": "0b6f2a9e-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "createdAt": "2025-03-07T09:41:05Z")";
    const QByteArray attachmentWithoutCount =
        R"([{"id": "0b6f2a9e-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "filename": "a", "contentType": "t", "createdAt": "2025-03-07T09:41:05Z"}])";
    const QList<QByteArray> documents{
        documentWith("{" + id + R"(, "text": "a", "kind": "heading"})"),
        documentWith("{" + id + R"(, "text": "a", "captureMetadata": {"sourceApp": "x"}})"),
        documentWith("{" + id + R"(, "text": "a", "captureMetadata": {"method": "telepathy"}})"),
        documentWith("{" + id + R"(, "text": "a", "attachments": )" + attachmentWithoutCount + "}"),
        documentWith("{" + id + R"(, "text": null})"),
        documentWith("{" + id + R"(, "text": 5})"),
        documentWith("{" + id + R"(, "text": "a", "isSubheading": "yes"})"),
        documentWith(R"({"id": "nope", "text": "a", "createdAt": "2025-03-07T09:41:05Z"})"),
        documentWith(R"({"id": "0b6f2a9e-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "text": "a", "createdAt": "yesterday"})"),
        R"({"schemaVersion": 1, "revision": -1, "notes": []})",
        R"({"schemaVersion": 1, "revision": 1.5, "notes": []})",
        R"({"schemaVersion": 1, "revision": 18446744073709551616, "notes": []})",
        R"({"schemaVersion": 1, "notes": []})",
        R"({"schemaVersion": 1, "revision": 1})",
        R"([])",
        R"({"schemaVersion": 1, "revision": 1, "notes": [)",
    };
    for (const QByteArray& bytes : documents)
        EXPECT_THROW(NoteJson::decodeDocument(bytes), DecodingError) << bytes.constData();
}

TEST(NoteJsonTest, DraftForms)
{
    EXPECT_EQ(NoteJson::decodeDraft("{}"), ComposerDraft{});
    EXPECT_TRUE(NoteJson::decodeDraft("{}").isEmpty());
    EXPECT_TRUE(NoteJson::decodeDraft(R"({"text": null, "attachments": null})").isEmpty());
    const QByteArray written = NoteJson::encodeDraft(ComposerDraft{QStringLiteral("hi"), {}});
    EXPECT_TRUE(written.contains("\"attachments\": [\n    ]") || written.contains("\"attachments\": []")) << written.constData();
    ComposerDraft draft{QStringLiteral("x"), {attachment(QStringLiteral("a"))}};
    EXPECT_EQ(NoteJson::decodeDraft(NoteJson::encodeDraft(draft)), draft);

    EXPECT_TRUE((ComposerDraft{QStringLiteral("  \n"), {}}).isEmpty());
    EXPECT_FALSE((ComposerDraft{QString(), {attachment(QStringLiteral("a"))}}).isEmpty());

    // An edit in place under way rides along; it is no part of what the composer would add.
    draft.editing = NoteEditDraft{idOf(QStringLiteral("edited")), QStringLiteral("half typed")};
    const QByteArray withEdit = NoteJson::encodeDraft(draft);
    EXPECT_TRUE(withEdit.contains(NoteJson::uuidText(idOf(QStringLiteral("edited"))).toUtf8())) << withEdit.constData();
    EXPECT_EQ(NoteJson::decodeDraft(withEdit), draft);
    EXPECT_FALSE(written.contains("editing"));
    EXPECT_TRUE((ComposerDraft{QString(), {}, NoteEditDraft{idOf(QStringLiteral("e")), QStringLiteral("x")}}).isEmpty());
    for (const QByteArray& bad : {QByteArray(R"({"editing": {"text": "x"}})"),
                                 QByteArray(R"({"editing": {"noteID": "nope", "text": "x"}})"),
                                 QByteArray(R"({"editing": {"noteID": "0B6F2A9E-1C2D-4E5F-8A9B-0C1D2E3F4A5B"}})"),
                                 QByteArray(R"({"editing": "x"})")})
        EXPECT_THROW(NoteJson::decodeDraft(bad), DecodingError) << bad.constData();
}

TEST(NoteJsonTest, EqualityCoversEveryField)
{
    const Note base = fullNote();
    Note subheading = base;
    subheading.isSubheading = false;
    EXPECT_NE(base, subheading);
    Note reordered = base;
    std::swap(reordered.attachments[0], reordered.attachments[1]);
    EXPECT_NE(base, reordered);
    Note sameInstant = base;
    sameInstant.createdAt = base.createdAt.toOffsetFromUtc(3600);
    EXPECT_EQ(base, sameInstant);
}

TEST(NoteJsonTest, FractionsOfASecondDoNotSurviveAWrite)
{
    Note n = note(QStringLiteral("x"));
    n.doneAt = at(5).addMSecs(250);
    const Note back = NoteJson::decodeDocument(NoteJson::encodeDocument(WorkspaceDocument{1, 0, {n}})).notes.first();
    EXPECT_EQ(back.doneAt, at(5));
    EXPECT_NE(back, n);
}

TEST(NoteJsonTest, RevisionReadBackIsExactOrNothing)
{
    EXPECT_EQ(NoteJson::revisionOf(R"({"revision": 18})"), 18u);
    EXPECT_EQ(NoteJson::revisionOf(R"({"revision": 9007199254740993})"), 9007199254740993u);
    EXPECT_EQ(NoteJson::revisionOf(R"( {"notes": [{"text": "\"revision\": 5, }]"}, {"a": [1, {"revision": 6}]}],
        "revision" : 18.0 , "schemaVersion": 1})"), 18u);
    for (const QByteArray& bytes : {QByteArray(R"({"revision": -1})"), QByteArray(R"({"revision": 1.5})"), QByteArray(R"({"revision": 18446744073709551616})"),
                                   QByteArray(R"({"nested": {"revision": 5}})"), QByteArray(R"({"revision": "5"})"),
                                   QByteArray(R"({"text": "draft"})"), QByteArray("[1]"), QByteArray("{")})
        EXPECT_EQ(NoteJson::revisionOf(bytes), std::nullopt) << bytes.constData();
}

TEST(NoteJsonTest, SchemaVersionIsReadAlone)
{
    EXPECT_EQ(NoteJson::decodeSchemaVersion(R"({"schemaVersion": 2, "notes": "whatever"})"), 2);
    EXPECT_THROW(NoteJson::decodeSchemaVersion(R"({"notes": []})"), DecodingError);
}
