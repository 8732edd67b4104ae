#pragma once

// Instruction counts of chosen stretches when a benchmark runs under callgrind
// (`valgrind --tool=callgrind --collect-atstart=no bench_...`): counts hold up on a
// machine busy with other work, where times do not. Outside callgrind these do nothing.

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KELO_HAVE_CALLGRIND 1
#else
#define KELO_HAVE_CALLGRIND 0
#endif

// Counts from here until callgrind_end().
inline void callgrind_begin()
{
#if KELO_HAVE_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

// Stops counting and, given a name, writes what was counted since the last dump as a
// profile part of that name.
inline void callgrind_end(const char* name = nullptr)
{
#if KELO_HAVE_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
    if (name)
        CALLGRIND_DUMP_STATS_AT(name);
#else
    (void)name;
#endif
}
