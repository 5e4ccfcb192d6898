// Running a piece of a test where memory runs out.
#pragma once

#include <cstddef>
#include <functional>

// Runs body in a child process that has about left bytes of memory to allocate: its address
// space cannot grow, and the room its allocator had reserved is taken but for left bytes. True
// when body returned true; false when it returned false or the child died.
bool RunWithLittleMemoryLeft(std::size_t left, const std::function<bool()>& body);
