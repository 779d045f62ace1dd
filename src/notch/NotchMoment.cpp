#include "notch/NotchMoment.h"

bool NotchMoment::Mark::operator==(const Mark& other) const
{
    if (kind != other.kind)
        return false;
    return kind == Kind::Provider ? glyph == other.glyph : text == other.text;
}

NotchMoment NotchMoment::make(const Mark& mark, const QString& title, const std::optional<QString>& detail)
{
    return {QUuid::createUuid(), mark, title, detail};
}
