// The web viewer's entry points, called by the page: the help data goes in, keys go in, and
// webRun runs the whole program as readme does, on the web machine.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "platform/cp437.h"
#include "platform/web/web_machine.h"

namespace {

WebMachine* web = nullptr;

// Where the page puts the help file (a small MZ header, then the help data) before the run.
constexpr const char* kHelpPath = "/help.hlp";
std::vector<uint8_t> helpFileBytes;
char keyName[64];

WebMachine& webMachine() {
    if (web == nullptr) {
        web = new WebMachine();
        setMachine(web);
    }
    return *web;
}

}  // namespace

extern "C" {

// A buffer of `size` bytes for the help file, which the page fills before webRun.
EMSCRIPTEN_KEEPALIVE uint8_t* webHelpBuffer(uint32_t size) {
    helpFileBytes.assign(size, 0);
    return helpFileBytes.data();
}

// The buffer the page writes a key's name into (KeyboardEvent.key, UTF-8, terminated).
EMSCRIPTEN_KEEPALIVE char* webKeyBuffer() { return keyName; }

// A key event: 1 when it is a keystroke of the PC (the page then keeps it from the browser).
EMSCRIPTEN_KEEPALIVE int webKey(int modifiers) {
    keyName[sizeof keyName - 1] = '\0';
    return webMachine().pressKey(keyName, modifiers) ? 1 : 0;
}

// The Unicode character the page shows for a code page 437 byte.
EMSCRIPTEN_KEEPALIVE uint32_t webGlyph(int byte) {
    return static_cast<uint32_t>(cp437ToUnicode(static_cast<uint8_t>(byte)));
}

// Runs the program until the user leaves its first menu. mmmode: the MMMODE setting, or empty.
EMSCRIPTEN_KEEPALIVE int webRun(const char* mmmode) {
    WebMachine& pc = webMachine();
    if (mmmode != nullptr && *mmmode != '\0') pc.setEnv("MMMODE", mmmode);
    if (std::FILE* f = std::fopen(kHelpPath, "wb")) {
        std::fwrite(helpFileBytes.data(), 1, helpFileBytes.size(), f);
        std::fclose(f);
    }
    const char* argv[] = {"readme", nullptr};
    int status = runViewer(kHelpPath, 1, argv);
    pc.flush();
    return status;
}

}  // extern "C"

int main() { return 0; }
