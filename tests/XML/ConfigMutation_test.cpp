/*
 * Random-edit test of the start-up reader. Mutator parses three sample files with libxml2,
 * collecting element names, attribute names, all values and values per attribute name, plus the
 * hostile values. From these it makes mutants either by cutting a sample's text at a random byte
 * or by applying one to three random edits to a freshly parsed sample and dumping it back to text.
 * The test reads up to 400 mutants from the fixed seed 48, so the sequence is the same on each
 * run. Every mutant must raise no escape, no caught escape and no fatal message without its place.
 */
#include "StartupReadBench.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using coredata::test::StartupReadBench;

const char* const Samples[] = {"system.xml", "modules.xml", "demo-truck.xml"};

// libxml2 strings are unsigned xmlChar, so these two helpers only cast between that and char.
const char* Text(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
const xmlChar* Xml(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Values that a typing slip or a wrong edit puts into a file, besides every value the
// samples hold.
const char* const HostileValues[] = {"",         "300",   "-1",     "256",      "0",       "65536", "99999999999", "1.5",
                                     "x",        " 7",    "Prewett", "OnOff",   "Switch",  "Joystick", "auger",   "10-port",
                                     "Dual",     "FB",    "State",  "Inverted", "%s%n",    "TowAuger", "Tow",    "6"};

// Edits the parsed samples at random, one to three edits a mutant, and gives the text.
class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : m_Random(seed)
    {
        for (const char* sample : Samples) {
            const std::string text = coredata::test::SampleFile(sample);
            m_Texts.push_back(text);
            // Names and values are copied into std::string sets before xmlFreeDoc, so nothing
            // points into the freed tree.
            xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()), sample, nullptr, 0);
            Collect(xmlDocGetRootElement(document));
            xmlFreeDoc(document);
        }
        // Each hostile value joins the overall set and the set of every attribute name already
        // collected, so a pick of an attribute's own values can also hit a slip.
        for (const char* value : HostileValues) {
            m_Values.insert(value);
            for (auto& [name, values] : m_ValuesOf)
                values.insert(value);
        }
    }

    // A mutant and what was done to it.
    std::string Next(std::string& edits)
    {
        const std::string& text = m_Texts[Pick(m_Texts.size())];
        // One mutant in ten is a truncated sample. The cut ranges over 0 to size - 1, so it can be
        // empty but never the whole text.
        if (Pick(10) == 0) {
            const std::size_t cut = Pick(text.size());
            edits = "cut at byte " + std::to_string(cut);
            return text.substr(0, cut);
        }
        // Each mutant reparses a pristine sample, so edits never pile up across mutants.
        xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "sample", nullptr, 0);
        edits.clear();
        const std::size_t count = 1 + Pick(3);
        for (std::size_t i = 0; i < count; ++i)
            edits += Edit(xmlDocGetRootElement(document)) + "; ";
        // xmlDocDumpMemory allocates the text, which is copied and then released with xmlFree.
        xmlChar* dumped = nullptr;
        int size = 0;
        xmlDocDumpMemory(document, &dumped, &size);
        std::string mutant(Text(dumped), static_cast<std::size_t>(size));
        xmlFree(dumped);
        xmlFreeDoc(document);
        return mutant;
    }

private:
    // Uniform over 0 to count - 1. count must be at least 1, since with 0 the bound count - 1
    // wraps.
    std::size_t Pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(m_Random); }

    template <typename Set>
    std::string PickFrom(const Set& set)
    {
        auto it = set.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(Pick(set.size())));
        return *it;
    }

    // Walks siblings and then, recursively, children, keeping only element nodes. A value is taken
    // from an attribute's first child, and only when that child has content.
    void Collect(const xmlNode* node)
    {
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            m_Elements.insert(Text(node->name));
            for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
                m_Attributes.insert(Text(attribute->name));
                if (attribute->children && attribute->children->content) {
                    m_Values.insert(Text(attribute->children->content));
                    m_ValuesOf[Text(attribute->name)].insert(Text(attribute->children->content));
                }
            }
            Collect(node->children);
        }
    }

    // Collects every element in document order, parents before their children, so the root is
    // first.
    static void Elements(xmlNode* node, std::vector<xmlNode*>& out)
    {
        for (; node; node = node->next)
            if (node->type == XML_ELEMENT_NODE) {
                out.push_back(node);
                Elements(node->children, out);
            }
    }

    std::string Edit(xmlNode* root)
    {
        std::vector<xmlNode*> elements;
        Elements(root, elements);
        // The root is never edited: the index 1 + Pick(n - 1) with 5 elements falls in 1 to 4.
        if (elements.size() < 2)
            return "nothing left to edit";
        xmlNode* element = elements[1 + Pick(elements.size() - 1)];
        // The place is recorded before the edit, because the edit may rename or free the element.
        const std::string where = std::string(Text(element->name)) + " line " + std::to_string(xmlGetLineNo(element));
        std::vector<xmlAttr*> attributes;
        for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
            attributes.push_back(attribute);
        // Cases 0 to 3 (four in ten) change an existing attribute's value, falling through to case
        // 4, which sets an arbitrary attribute, when there is none. Case 5 removes an attribute, 6
        // renames one, 7 renames the element, 8 deletes it with its subtree, and the rest copy it.
        switch (Pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            if (!attributes.empty()) {
                // Mostly a value that this attribute has somewhere, or a slip.
                xmlAttr* attribute = attributes[Pick(attributes.size())];
                // One pick in four draws from all values; otherwise the value is one this
                // attribute name holds somewhere.
                const std::string value = PickFrom(Pick(4) == 0 ? m_Values : m_ValuesOf[Text(attribute->name)]);
                xmlSetProp(element, attribute->name, Xml(value));
                return where + ": " + Text(attribute->name) + "=\"" + value + "\"";
            }
            [[fallthrough]];
        case 4: {
            const std::string name = PickFrom(m_Attributes);
            const std::string value = PickFrom(m_Values);
            xmlSetProp(element, Xml(name), Xml(value));
            return where + ": set " + name + "=\"" + value + "\"";
        }
        case 5:
            if (!attributes.empty()) {
                xmlAttr* attribute = attributes[Pick(attributes.size())];
                const std::string name = Text(attribute->name);
                xmlRemoveProp(attribute);
                return where + ": without " + name;
            }
            return where + ": unchanged";
        case 6:
            if (!attributes.empty()) {
                xmlAttr* attribute = attributes[Pick(attributes.size())];
                const std::string from = Text(attribute->name);
                const std::string to = PickFrom(m_Attributes);
                // Renaming onto a name the element already has is skipped, keeping attribute names
                // unique on the element.
                if (xmlHasProp(element, Xml(to)))
                    return where + ": unchanged";
                xmlNodeSetName(reinterpret_cast<xmlNode*>(attribute), Xml(to));
                return where + ": " + from + " renamed " + to;
            }
            return where + ": unchanged";
        case 7: {
            const std::string to = PickFrom(m_Elements);
            xmlNodeSetName(element, Xml(to));
            return where + ": renamed " + to;
        }
        case 8:
            // The subtree goes with the element; the collected pointers are not used after this
            // return.
            xmlUnlinkNode(element);
            xmlFreeNode(element);
            return where + ": removed";
        default: {
            xmlNode* parent = elements[Pick(elements.size())];
            // The deep copy (1 means recursive) is made before it is attached, so the parent may
            // be the element itself or one of its descendants.
            xmlAddChild(parent, xmlCopyNode(element, 1));
            return where + ": copied into " + Text(parent->name) + " line " + std::to_string(xmlGetLineNo(parent));
        }
        }
    }

    std::mt19937 m_Random;
    std::vector<std::string> m_Texts;
    std::set<std::string> m_Elements;
    std::set<std::string> m_Attributes;
    std::set<std::string> m_Values;
    std::map<std::string, std::set<std::string>> m_ValuesOf;
};

class ConfigMutation : public StartupReadBench {};

// Every mutant is read and walked as the start-up reads and walks a file: nothing may
// escape, no element's code may leave a fault to the parser framework's last guard, and
// every fatal report names where its cause stands.
TEST_F(ConfigMutation, NoMutantOfTheSamplesEscapesTheReaderOrIsReportedWithoutItsPlace)
{
    constexpr int Mutants = 400;
    Mutator mutator(48);
    int failed = 0;
    // The loop stops after five counted failures. HasFailure reports any failure so far in the
    // test, so once one mutant fails every later mutant also counts.
    for (int i = 0; i < Mutants && failed < 5; ++i) {
        std::string edits;
        const std::string mutant = mutator.Next(edits);
        SCOPED_TRACE("mutant " + std::to_string(i) + ": " + edits);
        const Outcome outcome = Read(mutant);
        EXPECT_EQ(outcome.escaped, "");
        EXPECT_EQ(CaughtEscapes(), std::vector<std::string>{});
        EXPECT_EQ(FatalMessagesWithoutTheirPlace(), std::vector<std::string>{});
        if (::testing::Test::HasFailure())
            ++failed;
    }
}

} // namespace
