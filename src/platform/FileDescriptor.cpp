/*
 * Owns one descriptor, with -1 meaning none. Moves pass ownership and leave the source at -1;
 * reset and the destructor close what was held.
 */
#include "platform/FileDescriptor.h"

#include <unistd.h>
#include <utility>

FileDescriptor::FileDescriptor(int descriptor)
    : descriptor_(descriptor)
{
}

FileDescriptor::~FileDescriptor() { reset(); }

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
{
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other)
        reset(std::exchange(other.descriptor_, -1));
    return *this;
}

void FileDescriptor::reset(int descriptor)
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = descriptor;
}

bool FileDescriptor::close()
{
    const int held = std::exchange(descriptor_, -1);
    // Emptied before closing, so a failed close never leaves the number held to be closed again;
    // holding none counts as success.
    return held < 0 || ::close(held) == 0;
}
