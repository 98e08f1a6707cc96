#pragma once

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <cstddef>
#include <istream>
#include <string>

namespace CoreData {
namespace Persistence {

// Reads boost text archives as boost::archive::text_iarchive does, but takes a
// count (of a container's elements, or of a string's characters) only when the
// rest of the text can hold that many, before anything is allocated for it.
// Each element takes at least one character and one separator, each character
// of a string one character. A larger count fails the archive as a truncated
// one does: archive_exception input_stream_error.
class BoundedTextIArchive : public boost::archive::text_iarchive_impl<BoundedTextIArchive> {
public:
    // Reads and checks the archive header; the stream must be able to seek.
    explicit BoundedTextIArchive(std::istream& stream);
    ~BoundedTextIArchive() override {}

protected:
    friend class boost::archive::detail::interface_iarchive<BoundedTextIArchive>;
    friend class boost::archive::basic_text_iarchive<BoundedTextIArchive>;
    friend class boost::archive::load_access;

    using Base = boost::archive::text_iarchive_impl<BoundedTextIArchive>;

    template <class T>
    void load(T& value)
    {
        Base::load(value);
    }
    void load(boost::serialization::collection_size_type& count);
    void load(std::string& text);

private:
    // Characters left after the read position.
    std::size_t Remaining();
    [[noreturn]] static void Refuse();

    std::streamoff end;
};

} // namespace Persistence
} // namespace CoreData
