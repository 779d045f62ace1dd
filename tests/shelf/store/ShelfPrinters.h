#pragma once

// Readable failure messages for the shelf's items.

#include "shelf/store/TrayIndex.h"

#include <ostream>

inline void PrintTo(const TrayIndex::Item& item, std::ostream* out)
{
    *out << '{' << TrayIndex::Item::rawValue(item.kind).toStdString() << ' ' << item.filename.toStdString();
    if (item.text)
        *out << " \"" << item.text->toStdString() << '"';
    *out << ' ' << item.addedAt.toString(Qt::ISODate).toStdString() << '}';
}
