#pragma once

// Readable failure messages for the shelf's items.

#include "shelfstore/DroppedPayload.h"
#include "shelfstore/ShelfIndex.h"

#include <ostream>

inline void PrintTo(const ShelfIndex::Item& item, std::ostream* out)
{
    *out << '{' << ShelfIndex::Item::rawValue(item.kind).toStdString() << ' ' << item.filename.toStdString();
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
