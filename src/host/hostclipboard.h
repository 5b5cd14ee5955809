// The host clipboard's text as UTF-8: the X11 CLIPBOARD selection of SDL's window when SDL runs on an X
// display, a text store of this process otherwise (SDL's dummy video driver).
#pragma once

#include <SDL_events.h>
#include <string>

// UTF-8 to UTF-16 units: a character outside the BMP gives a surrogate pair, every byte of a malformed
// sequence one U+FFFD.
std::u16string hostclip_utf16(const std::string &utf8);
// UTF-16 units to UTF-8; a lone surrogate gives U+FFFD.
std::string hostclip_utf8(const std::u16string &units);

// The host's text; empty when there is none. When another client owns the selection it is asked for
// UTF8_STRING (STRING as the fall-back), waiting about a second at most.
std::string hostclip_get();
// Makes the text the host clipboard's: on X11 we take the CLIPBOARD selection and serve it from then on.
void hostclip_set(const std::string &utf8);
// An SDL_SYSWMEVENT from the event pump: answers the selection requests of other clients and notes the
// loss of the selection. Other events are ignored.
void hostclip_event(const SDL_Event &event);
