/*
 * Implements a boost text input archive that checks each element count and string length against
 * the characters left in the stream. A count that cannot fit fails with input_stream_error. The
 * stream's end is measured once, at construction, and every check compares it with the current
 * read position. All other values pass straight to the boost implementation.
 */
#include "persistence/BoundedTextIArchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

namespace boost {
namespace archive {

// Boost's archive templates are instantiated for the derived archive here, from the .ipp sources
// included above.
template class detail::archive_serializer_map<CoreData::Persistence::BoundedTextIArchive>;
template class basic_text_iarchive<CoreData::Persistence::BoundedTextIArchive>;
template class text_iarchive_impl<CoreData::Persistence::BoundedTextIArchive>;

} // namespace archive
} // namespace boost

namespace CoreData {
namespace Persistence {

namespace {

// Finds the stream's length by seeking to the end and back. A stream that cannot seek yields -1,
// which Remaining refuses.
std::streamoff EndOf(std::istream& stream)
{
    std::streampos here = stream.tellg();
    stream.seekg(0, std::ios::end);
    std::streamoff end = stream.tellg();
    stream.seekg(here);
    return end;
}

} // namespace

BoundedTextIArchive::BoundedTextIArchive(std::istream& stream) : Base(stream, 0), end(EndOf(stream))
{
    init();
}

std::size_t BoundedTextIArchive::Remaining()
{
    std::streamoff at = is.tellg();
    if (at < 0 || end < 0 || at > end)
        Refuse();
    return static_cast<std::size_t>(end - at);
}

void BoundedTextIArchive::Refuse()
{
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
}

void BoundedTextIArchive::load(boost::serialization::collection_size_type& count)
{
    std::size_t elements = 0;
    Base::load(elements);
    // n elements take at least n characters and n - 1 separators.
    if (elements > (Remaining() + 1) / 2)
        Refuse();
    count = boost::serialization::collection_size_type(elements);
}

void BoundedTextIArchive::load(std::string& text)
{
    std::size_t size = 0;
    Base::load(size);
    if (size > Remaining())
        Refuse();
    // The separating blank, then the characters as they are.
    is.get();
    text.resize(size);
    if (size > 0)
        is.read(&text[0], static_cast<std::streamsize>(size));
    // A read cut short by the stream's end leaves the stream failed and is refused.
    if (!is)
        Refuse();
}

} // namespace Persistence
} // namespace CoreData
