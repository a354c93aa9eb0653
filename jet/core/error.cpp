#include "jet/core/error.h"
