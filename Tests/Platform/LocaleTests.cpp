#include "QxTestSupport.h"
