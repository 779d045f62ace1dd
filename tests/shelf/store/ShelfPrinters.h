#pragma once

// Readable failure messages for the shelf's items.

#include "shelf/store/DroppedPayload.h"
#include "shelf/store/TrayIndex.h"

#include <ostream>

inline void PrintTo(const TrayIndex::Item& item, std::ostream* out)
{
    *out << '{' << TrayIndex::Item::rawValue(item.kind).toStdString() << ' ' << item.filename.toStdString();
    if (item.text)
        *out << " \"" << item.text->toStdString() << '"';
    *out << ' ' << item.addedAt.toString(Qt::ISODate).toStdString() << '}';
}

inline void PrintTo(const DroppedPayload& payload, std::ostream* out)
{
    if (payload.isText()) {
        *out << "{text \"" << payload.text().toStdString() << "\"}";
        return;
    }
    *out << "{files";
    for (const QUrl& url : payload.urls())
        *out << ' ' << url.toString().toStdString();
    *out << '}';
}
