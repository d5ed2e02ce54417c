#pragma once
// A core header reaching up into the application layer: the check must refuse it.
#include "app/settings_store.hpp"
