#pragma once
// The pictures of list rows, by the image index the core gives each row.

#include <QIcon>

QIcon ListImageIcon(int imageIndex);
