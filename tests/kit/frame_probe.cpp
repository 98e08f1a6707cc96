// A program on the application frame whose body is chosen by PROBE_MODE:
//   return7   returns 7
//   runtime   throws std::runtime_error("x")
//   int       throws an int
//   daemon    daemonises, then writes its own pid to PROBE_MARKER and returns 0
#include "kit/Application.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

class ProbeApp : public kit::Application {
public:
    int Run(const Arguments&) override
    {
        const char* mode = std::getenv("PROBE_MODE");
        std::string m = mode ? mode : "";
        if (m == "runtime")
            throw std::runtime_error("x");
        if (m == "int")
            throw 42;
        if (m == "daemon") {
            Daemonize();
            const char* marker = std::getenv("PROBE_MARKER");
            if (marker) {
                std::ofstream file(marker);
                file << getpid();
            }
            return 0;
        }
        return 7;
    }
};

} // namespace

int main(int argc, char** argv)
{
    ProbeApp app;
    return app.Execute(argc, argv);
}
