/*
 * Feeds a whole XML part to expat and passes each start tag to the caller's handler. Expat's C
 * callbacks share one ParseState through the user data pointer; when one of them ends the parse,
 * Stop records why. ReadXmlElements then prefers that reason to expat's own status.
 */
#include "usage/safe_xml.h"

#include <expat.h>

#include <memory>
#include <vector>

namespace usage {

namespace {

// Between a namespace URI and the local name in the names expat hands out.
constexpr char kNamespaceSeparator = ' ';

// Lives on the stack of ReadXmlElements for one parse. The attributes vector is refilled for each
// element, which lets it keep its capacity.
struct ParseState {
    XML_Parser parser = nullptr;
    const ElementHandler* onElement = nullptr;
    std::vector<XmlAttribute> attributes;
    XmlResult stoppedWith = XmlResult::Ok;
    bool failed = false;
};

// The first reason wins. XML_FALSE makes the stop final, not a pause that could be resumed.
void Stop(ParseState* state, XmlResult result) {
    if (state->failed) return;
    state->failed = true;
    state->stoppedWith = result;
    XML_StopParser(state->parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<ParseState*>(data);
    // Expat may still deliver some callbacks after XML_StopParser, so a stopped parse must not
    // reach the handler again.
    if (state->failed) return;
    // The handler and push_back may throw, and an exception must not unwind through expat's C
    // frames; it becomes Damaged here.
    try {
        state->attributes.clear();
        // Expat passes names and values in turn, closed by a null pointer. The views point into
        // its memory and hold only during this callback, so a handler has to copy what it keeps.
        for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2)
            state->attributes.push_back({attributes[i], attributes[i + 1]});
        if (!(*state->onElement)(name, state->attributes)) Stop(state, XmlResult::Stopped);
    } catch (...) {
        Stop(state, XmlResult::Damaged);
    }
}

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    Stop(static_cast<ParseState*>(data), XmlResult::HasDoctype);
}

// Only reachable inside a document type declaration, which OnDoctype already stops at; kept so
// that no entity is ever declared even if the order of expat's callbacks changed.
void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                      const XML_Char*, const XML_Char*) {
    Stop(static_cast<ParseState*>(data), XmlResult::HasDoctype);
}

// An external entity is never loaded.
int XMLCALL OnExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

std::string_view LocalName(std::string_view name) {
    // The last blank is taken because the URI comes first: "urn:x b" has it at 5 and gives "b".
    const std::size_t separator = name.rfind(kNamespaceSeparator);
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

XmlResult ReadXmlElements(std::string_view bytes, const ElementHandler& onElement) {
    // The limit of 4194304 bytes also keeps the size within the int that XML_Parse takes.
    if (bytes.size() > kMaxXmlPartBytes) return XmlResult::TooLarge;
    try {
        // Without a given encoding expat goes by the byte order mark or the XML declaration. The
        // unique_ptr frees the parser on every way out.
        const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
        if (!parser) return XmlResult::Damaged;
        ParseState state;
        state.parser = parser.get();
        state.onElement = &onElement;
        XML_SetUserData(parser.get(), &state);
        XML_SetStartElementHandler(parser.get(), OnStart);
        XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);
        XML_SetEntityDeclHandler(parser.get(), OnEntity);
        XML_SetExternalEntityRefHandler(parser.get(), OnExternalEntity);
#ifdef XML_DTD
        XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
#endif
        // XML_TRUE marks the input as complete, so a document cut off midway or an empty one is an
        // error.
        const XML_Status status =
            XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
        // Has to come before the status: a stopped parser also reports an error, which would turn
        // HasDoctype or Stopped into Damaged.
        if (state.failed) return state.stoppedWith;
        return status == XML_STATUS_OK ? XmlResult::Ok : XmlResult::Damaged;
    } catch (...) {
        return XmlResult::Damaged;
    }
}

}  // namespace usage
