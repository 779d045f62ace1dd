#pragma once

// The catalog's text helpers live in the application core, below the session
// monitors that share them.
#include "core/TextFormats.h"
