#pragma once

namespace ridgemere {

// The C library's allocator settings the editor runs under: its heap in transparent huge pages,
// chunk buffers from that heap, and freed memory kept for the next allocations, in one heap for
// every thread, so that what one thread frees another can reuse. A heightmap import or a large
// undo takes hundreds of megabytes at once, and fresh memory faulted in four kilobytes at a
// time cost more than the work done in it.
//
// glibc reads its settings only when a program starts: restarts this one under them (same
// program, same arguments) unless it already runs so. Returns when they are in effect or cannot
// be put in effect; call first thing in main().
void runUnderAllocatorTunables(char** argv);

}  // namespace ridgemere
