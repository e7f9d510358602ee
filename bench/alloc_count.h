// Allocations made through operator new since the program started, on any
// thread. Linking alloc_count.cpp replaces the global operator new/delete.
#pragma once

namespace bench {
long Allocations();
}
