/*
 * An IBStream over a growable byte string with one shared read and write position. write() extends
 * the string as far as needed. read() returns only what lies between the position and the end.
 * seek() may place the position anywhere from zero upward, including past the end.
 */
#include "PlainMemoryStream.h"

#include <algorithm>
#include <cstring>

namespace plainhost
{
using namespace Steinberg;

tresult PLUGIN_API PlainMemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // available is zero when the position lies past the end, and a negative numBytes counts as
    // zero; with 10 bytes and position 8, a read of 5 yields 2.
    const auto available = std::max<int64> (0, (int64) bytes.size() - position);
    const auto n = (int32) std::min<int64> (std::max<int32> (numBytes, 0), available);
    if (n > 0)
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = n;
    return kResultOk;
}

tresult PLUGIN_API PlainMemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || buffer == nullptr)
        return kInvalidArgument;
    // A write past the end grows the string, and resize fills any gap left by an earlier seek
    // beyond the end with zero bytes.
    if ((int64) bytes.size() < position + numBytes)
        bytes.resize ((size_t) (position + numBytes));
    std::memcpy (&bytes[(size_t) position], buffer, (size_t) numBytes);
    position += numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API PlainMemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    // Any mode other than set or current is measured from the end, so seek (-4, end) on 10 bytes
    // lands at 6.
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
    if (base + pos < 0)
        return kInvalidArgument;
    position = base + pos;
    if (result != nullptr)
        *result = position;
    return kResultOk;
}

tresult PLUGIN_API PlainMemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

tresult PLUGIN_API PlainMemoryStream::queryInterface (const TUID iid, void** obj)
{
    if (sameIid (iid, FUnknown_iid) || sameIid (iid, IBStream_iid))
    {
        *obj = static_cast<IBStream*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace plainhost
