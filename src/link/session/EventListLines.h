#pragma once
// The text lines of one event list: the type the export library takes.
#include "export/CStringArray2.h"
