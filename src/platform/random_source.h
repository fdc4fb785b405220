// The shared pseudo-random generator: uniform numbers in [0, 1), reseeded from the clock
// at the points where the procedure starts a new draw.
#pragma once

#include <cstdint>
#include <random>

namespace kolt {

class Random_Source {
  public:
    virtual ~Random_Source() = default;
    // A uniform number in [0, 1).
    virtual double Next() = 0;
    // Starts a fresh sequence from the clock (the program) or from the next scripted seed (tests).
    virtual void Reseed_From_Clock() = 0;

    // A whole number in [low, high], drawn as low + floor(Next() * (high - low + 1)).
    int Next_Int(int low, int high);
};

class Standard_Random_Source final : public Random_Source {
  public:
    Standard_Random_Source();
    explicit Standard_Random_Source(std::uint64_t seed);
    double Next() override;
    void Reseed_From_Clock() override;
    void Seed(std::uint64_t seed);

  private:
    std::mt19937_64 engine_;
};

}  // namespace kolt
