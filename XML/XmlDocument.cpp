#include "XML/XmlDocument.h"

#include "XML/MarkupLimits.h"
#include "XML/XmlHelper.h"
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

    // "<file>:<line>: <message>", or "<name>: not well-formed" when libxml2 said nothing.
    std::string Text(const std::string& name) const
    {
        if (!m_Seen)
            return name + ": not well-formed";
        return (m_File.empty() ? name : m_File) + ":" + std::to_string(m_Line) + ": " + m_Message;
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
        // Some messages carry line breaks within them ("... encoding !\nBytes: ..."),
        // most one at their end.
        self->m_Message = XmlHelper::OneLine(error->message ? error->message : "");
    }

    xmlStructuredErrorFunc m_PreviousHandler;
    void* m_PreviousContext;
    bool m_Seen = false;
    std::string m_File;
    int m_Line = 0;
    std::string m_Message;
};

// Logs why a file is refused as one error line "XML: <why>" and hands why to the caller.
void Refuse(const std::string& why, std::string* failure)
{
    kit::Log::Error("XML: %s", why.c_str());
    if (failure)
        *failure = why;
}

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

void RefuseTooLarge(const std::string& path, unsigned long long size, std::string* failure)
{
    Refuse(path + " is " + std::to_string(size) + " bytes, larger than the limit of " +
               std::to_string(XmlDocument::MaxFileSize),
           failure);
}

std::string Cannot(const char* what, const std::string& path, const char* reason)
{
    return std::string("cannot ") + what + " " + path + ": " + reason;
}

// The whole file, opened once; false (after logging why) when it cannot be read or is
// too large. Opening never blocks, whatever the path names.
bool ReadWhole(const std::string& path, std::string& text, std::string* failure)
{
    Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Get() < 0) {
        Refuse(Cannot("open", path, std::strerror(errno)), failure);
        return false;
    }
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) {
        Refuse(Cannot("access", path, std::strerror(errno)), failure);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        Refuse(Cannot("read", path, S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file"), failure);
        return false;
    }
    if (static_cast<unsigned long long>(status.st_size) > XmlDocument::MaxFileSize) {
        RefuseTooLarge(path, static_cast<unsigned long long>(status.st_size), failure);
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
            Refuse(Cannot("read", path, std::strerror(errno)), failure);
            return false;
        }
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    if (length > XmlDocument::MaxFileSize) {
        RefuseTooLarge(path, length, failure);
        return false;
    }
    text.resize(length);
    return true;
}

} // namespace

std::unique_ptr<XmlDocument> XmlDocument::ReadFile(const std::string& path, std::string* failure)
{
    std::string text;
    if (!ReadWhole(path, text, failure))
        return nullptr;
    return Parse(text, path, failure);
}

std::unique_ptr<XmlDocument> XmlDocument::Parse(const std::string& text, const std::string& name, std::string* failure)
{
    if (text.size() > MaxFileSize) {
        RefuseTooLarge(name, text.size(), failure);
        return nullptr;
    }
    const MarkupLimits::Verdict limits = MarkupLimits::Check(text);
    if (limits.refused) {
        Refuse(name + ":" + std::to_string(limits.line) + ": " + limits.reason, failure);
        return nullptr;
    }
    FirstError error;
    xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()), name.c_str(), nullptr, ReadOptions);
    if (!document) {
        Refuse(error.Text(name), failure);
        return nullptr;
    }
    return std::unique_ptr<XmlDocument>(new XmlDocument(document));
}

XmlDocument::~XmlDocument() { xmlFreeDoc(m_Document); }

const xmlNode* XmlDocument::Root() const { return xmlDocGetRootElement(m_Document); }

} // namespace XML
