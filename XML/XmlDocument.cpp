#include "XML/XmlDocument.h"

#include "kit/Log.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace XML {

namespace {

constexpr int ReadOptions = XML_PARSE_NONET | XML_PARSE_BIG_LINES;

// Keeps the first error libxml2 raises while it is installed, instead of letting
// libxml2 print its diagnostics to the standard error.
class FirstError {
public:
    FirstError() : m_PreviousHandler(xmlStructuredError), m_PreviousContext(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(this, &FirstError::Keep);
    }
    ~FirstError() { xmlSetStructuredErrorFunc(m_PreviousContext, m_PreviousHandler); }
    FirstError(const FirstError&) = delete;
    FirstError& operator=(const FirstError&) = delete;

    void Log(const std::string& name) const
    {
        if (!m_Seen) {
            kit::Log::Error("XML: %s: not well-formed", name.c_str());
            return;
        }
        kit::Log::Error("XML: %s:%d: %s", m_File.empty() ? name.c_str() : m_File.c_str(), m_Line, m_Message.c_str());
    }

private:
    static void Keep(void* context, xmlErrorPtr error)
    {
        auto* self = static_cast<FirstError*>(context);
        if (self->m_Seen || !error)
            return;
        self->m_Seen = true;
        self->m_File = error->file ? error->file : "";
        self->m_Line = error->line;
        self->m_Message = error->message ? error->message : "";
        while (!self->m_Message.empty() && (self->m_Message.back() == '\n' || self->m_Message.back() == '\r'))
            self->m_Message.pop_back();
    }

    xmlStructuredErrorFunc m_PreviousHandler;
    void* m_PreviousContext;
    bool m_Seen = false;
    std::string m_File;
    int m_Line = 0;
    std::string m_Message;
};

class Descriptor {
public:
    explicit Descriptor(int fd) : m_Fd(fd) {}
    ~Descriptor()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_Fd; }

private:
    int m_Fd;
};

void LogTooLarge(const std::string& path, unsigned long long size)
{
    kit::Log::Error("XML: %s is %llu bytes, larger than the limit of %llu", path.c_str(), size,
                    static_cast<unsigned long long>(XmlDocument::MaxFileSize));
}

// The whole file, opened once; false (after logging why) when it cannot be read or is
// too large. Opening never blocks, whatever the path names.
bool ReadWhole(const std::string& path, std::string& text)
{
    Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Get() < 0) {
        kit::Log::Error("XML: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) {
        kit::Log::Error("XML: cannot access %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        kit::Log::Error("XML: cannot read %s: %s", path.c_str(),
                        S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        return false;
    }
    if (static_cast<unsigned long long>(status.st_size) > XmlDocument::MaxFileSize) {
        LogTooLarge(path, static_cast<unsigned long long>(status.st_size));
        return false;
    }
    // One byte more than the file holds shows whether it grew since; it is never read
    // past the limit.
    text.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t length = 0;
    while (length <= XmlDocument::MaxFileSize) {
        if (length == text.size())
            text.resize(XmlDocument::MaxFileSize + 1);
        const ssize_t got = read(file.Get(), &text[length], text.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            kit::Log::Error("XML: cannot read %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    if (length > XmlDocument::MaxFileSize) {
        LogTooLarge(path, length);
        return false;
    }
    text.resize(length);
    return true;
}

} // namespace

std::unique_ptr<XmlDocument> XmlDocument::ReadFile(const std::string& path)
{
    std::string text;
    if (!ReadWhole(path, text))
        return nullptr;
    return Parse(text, path);
}

std::unique_ptr<XmlDocument> XmlDocument::Parse(const std::string& text, const std::string& name)
{
    if (text.size() > MaxFileSize) {
        LogTooLarge(name, text.size());
        return nullptr;
    }
    FirstError error;
    xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()), name.c_str(), nullptr, ReadOptions);
    if (!document) {
        error.Log(name);
        return nullptr;
    }
    return std::unique_ptr<XmlDocument>(new XmlDocument(document));
}

XmlDocument::~XmlDocument() { xmlFreeDoc(m_Document); }

const xmlNode* XmlDocument::Root() const { return xmlDocGetRootElement(m_Document); }

} // namespace XML
