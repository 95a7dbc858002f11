#include "driver/Version.h"
