#pragma once
// Qt outside the window and the platform layer: the check must refuse it.
#include <QString>
