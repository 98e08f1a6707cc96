/*
 * Scans raw XML text without parsing it and refuses text that goes past fixed markup limits. The
 * limits cover attributes per element, namespace declarations across the whole text, the size of
 * the document type declaration, its attribute defaults, and any parameter entity reference in it.
 * The Scanner jumps from one '<' to the next, skips comments, CDATA sections, processing
 * instructions, end tags and other declarations, and inspects start tags and the DOCTYPE. The
 * first breach stops the scan and records its line and reason in the verdict.
 */
#include "XML/MarkupLimits.h"

#include <algorithm>
#include <cstring>

namespace XML {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }
// Ends a name in a tag.
bool EndsName(char c) { return IsSpace(c) || IsQuote(c) || c == '=' || c == '/' || c == '>' || c == '<'; }

// An element's name as reports show it: at most this many bytes, control bytes as '?'.
constexpr std::size_t ShownNameLength = 64;

class Scanner {
public:
    explicit Scanner(const std::string& text) : m_Text(text) {}

    MarkupLimits::Verdict Run()
    {
        while (!m_Stopped) {
            const std::size_t open = m_Text.find('<', m_Pos);
            if (open == std::string::npos)
                break;
            MoveTo(open);
            if (At("<!--"))
                SkipPast("-->");
            else if (At("<![CDATA["))
                SkipPast("]]>");
            else if (At("<?"))
                SkipPast("?>");
            else if (At("<!DOCTYPE"))
                DocumentType();
            else if (At("</") || At("<!"))
                SkipPast(">");
            else
                StartTag();
        }
        return m_Verdict;
    }

private:
    bool At(const char* head) const { return m_Text.compare(m_Pos, std::strlen(head), head) == 0; }

    // Moves to position to (not before the present one), counting the lines passed.
    void MoveTo(std::size_t to)
    {
        // The clamp keeps m_Pos within the text, so At and the index reads never pass its end.
        // Reaching the end sets m_Stopped, which ends every loop.
        to = std::min(to, m_Text.size());
        m_Line += static_cast<int>(std::count(m_Text.begin() + static_cast<std::ptrdiff_t>(m_Pos),
                                              m_Text.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
        m_Pos = to;
        if (m_Pos == m_Text.size())
            m_Stopped = true;
    }

    // Moves past the next end from here; to the end of the text when there is none.
    void SkipPast(const char* end)
    {
        // An unterminated construct moves to the end of the text, which stops the scan without a
        // refusal.
        const std::size_t found = m_Text.find(end, m_Pos + 1);
        MoveTo(found == std::string::npos ? m_Text.size() : found + std::strlen(end));
    }

    // Moves past the quoted text that begins here.
    void SkipQuoted()
    {
        const std::size_t close = m_Text.find(m_Text[m_Pos], m_Pos + 1);
        MoveTo(close == std::string::npos ? m_Text.size() : close + 1);
    }

    void Refuse(int line, const std::string& reason)
    {
        m_Verdict.refused = true;
        m_Verdict.line = line;
        m_Verdict.reason = reason;
        m_Stopped = true;
    }

    std::string Shown(std::size_t begin, std::size_t end) const
    {
        std::string name = m_Text.substr(begin, std::min(end - begin, ShownNameLength));
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = '?';
        // For example, a 70-byte name is shown as its first 64 bytes followed by "...".
        return end - begin > ShownNameLength ? name + "..." : name;
    }

    std::size_t NameEnd(std::size_t from) const
    {
        std::size_t end = from;
        while (end < m_Text.size() && !EndsName(m_Text[end]))
            ++end;
        return end;
    }

    bool IsNamespaceDeclaration(std::size_t begin, std::size_t end) const
    {
        // Matches the attribute name xmlns itself and any xmlns:prefix, but not a longer name such
        // as xmlnsx.
        return m_Text.compare(begin, 5, "xmlns") == 0 && (end - begin == 5 || m_Text[begin + 5] == ':');
    }

    // From "<name" to the closing ">": counts the quoted values (one per attribute) and
    // the namespace declarations.
    void StartTag()
    {
        // Kept so that a refusal for too many attributes names the line where the tag began, even
        // when the attributes span several lines.
        const int line = m_Line;
        const std::size_t nameEnd = NameEnd(m_Pos + 1);
        const std::string element = Shown(m_Pos + 1, nameEnd);
        MoveTo(nameEnd);
        std::size_t attributes = 0;
        while (!m_Stopped) {
            const char c = m_Text[m_Pos];
            if (c == '>') {
                MoveTo(m_Pos + 1);
                return;
            }
            // Returning with m_Pos on this '<' lets Run's next search find it at once and treat it
            // as new markup.
            if (c == '<')
                return; // not a tag libxml2 reads; it will say so
            if (IsQuote(c)) {
                // Each quoted value counts as one attribute. Unquoted names and separators are
                // passed over by the branches below.
                if (++attributes > MarkupLimits::MaxAttributes)
                    return Refuse(line, "element " + element + " has more than " +
                                            std::to_string(MarkupLimits::MaxAttributes) + " attributes");
                SkipQuoted();
            } else if (IsSpace(c) || c == '=' || c == '/') {
                MoveTo(m_Pos + 1);
            } else {
                const std::size_t end = NameEnd(m_Pos);
                // m_Namespaces is a member, so this limit counts declarations across the whole
                // text, not per element.
                if (IsNamespaceDeclaration(m_Pos, end) && ++m_Namespaces > MarkupLimits::MaxNamespaceDeclarations)
                    return Refuse(m_Line, "element " + element + " declares a namespace beyond the " +
                                              std::to_string(MarkupLimits::MaxNamespaceDeclarations) + " a file may declare");
                MoveTo(end);
            }
        }
    }

    // From "<!DOCTYPE" to its closing ">", over the internal subset in brackets.
    void DocumentType()
    {
        const int line = m_Line;
        const std::size_t begin = m_Pos;
        MoveTo(m_Pos + std::strlen("<!DOCTYPE"));
        int depth = 0;
        bool attributeList = false;
        std::size_t defaults = 0;
        while (!m_Stopped) {
            // The declaration holds at least the bytes up to this one.
            if (m_Pos - begin + 1 > MarkupLimits::MaxDocumentTypeSize)
                return DocumentTypeTooLarge(line);
            const char c = m_Text[m_Pos];
            if (IsQuote(c)) {
                // Quoted strings count as attribute defaults only between <!ATTLIST and its
                // closing '>'; other quoted text in the declaration is skipped without being
                // counted.
                if (attributeList && ++defaults > MarkupLimits::MaxAttributeDefaults)
                    return Refuse(m_Line, "document type declaration gives more than " +
                                              std::to_string(MarkupLimits::MaxAttributeDefaults) + " attribute defaults");
                SkipQuoted();
            } else if (At("<!--")) {
                SkipPast("-->");
            } else if (At("<?")) {
                SkipPast("?>");
            } else if (c == '%' && m_Pos + 1 < m_Text.size() && !IsSpace(m_Text[m_Pos + 1])) {
                // Its replacement would be read as declarations past these counts.
                return Refuse(m_Line, "document type declaration refers to a parameter entity");
            } else if (At("<!ATTLIST")) {
                attributeList = true;
                MoveTo(m_Pos + std::strlen("<!ATTLIST"));
            } else {
                // The brackets track the internal subset. A '>' inside it only closes a markup
                // declaration such as an ATTLIST, while a '>' at depth 0 or below ends the
                // DOCTYPE.
                if (c == '[')
                    ++depth;
                else if (c == ']')
                    --depth;
                else if (c == '>' && depth <= 0)
                    return MoveTo(m_Pos + 1);
                else if (c == '>')
                    attributeList = false;
                MoveTo(m_Pos + 1);
            }
        }
        // The check at the top of the loop is skipped when a skip jumps past the limit and reaches
        // the end of the text, so the size is checked once more here. There is no +1 because no
        // byte is current.
        if (m_Pos - begin > MarkupLimits::MaxDocumentTypeSize)
            DocumentTypeTooLarge(line);
    }

    void DocumentTypeTooLarge(int line)
    {
        Refuse(line, "document type declaration larger than " + std::to_string(MarkupLimits::MaxDocumentTypeSize) +
                         " bytes");
    }

    const std::string& m_Text;
    std::size_t m_Pos = 0;
    int m_Line = 1;
    std::size_t m_Namespaces = 0;
    bool m_Stopped = false;
    MarkupLimits::Verdict m_Verdict;
};

} // namespace

MarkupLimits::Verdict MarkupLimits::Check(const std::string& text) { return Scanner(text).Run(); }

} // namespace XML
