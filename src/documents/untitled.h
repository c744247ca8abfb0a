#pragma once
// The name of a document that has no file yet.

#include <QString>

inline const QString UNTITLED = QStringLiteral("名称未定");
