// Lines the program says to the researcher as it runs, on standard error: what a record in the
// data files cannot say of itself.
#pragma once

#include <string>

namespace kolt {

class Researcher_Log {
  public:
    virtual ~Researcher_Log() = default;
    // One line, said at once.
    virtual void Line(const std::string& text) = 0;
};

// The program's: each line on standard error, after "KOLT: ", as the program's other lines.
class Standard_Error_Log final : public Researcher_Log {
  public:
    void Line(const std::string& text) override;
};

}  // namespace kolt
