// Runs a short numpy script under Debian's own python3: the input doubles are in the file named by
// sys.argv[1] (read them with np.fromfile), the script writes its result as doubles with .tofile to
// sys.argv[2]. The files live in a private temporary folder.
#pragma once

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace values_test {

// Whether Debian's python3 with numpy is here (tests that need it skip, saying so, without it).
inline bool NumpyAvailable()
{
    static const bool available = std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0;
    return available;
}
inline constexpr const char* kNoNumpy = "needs /usr/bin/python3 with numpy (python3-numpy)";

inline std::vector<double> Numpy(const std::string& script, const std::vector<double>& input)
{
    testenv::TempDir dir;
    const std::string in = (dir / "in.bin").string(), out = (dir / "out.bin").string(),
                      py = (dir / "script.py").string();
    testenv::WriteFileBytes(in, std::string(reinterpret_cast<const char*>(input.data()), input.size() * 8));
    testenv::WriteFileBytes(py, "import sys\nimport numpy as np\n" + script + "\n");
    const std::string command = "/usr/bin/python3 '" + py + "' '" + in + "' '" + out + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("numpy script failed: " + script);
    const std::string bytes = testenv::ReadFileBytes(out);
    std::vector<double> result(bytes.size() / 8);
    std::memcpy(result.data(), bytes.data(), result.size() * 8);
    return result;
}

} // namespace values_test
