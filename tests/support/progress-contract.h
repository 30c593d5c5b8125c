#pragma once

#include <string>
#include <vector>

namespace testing_support {

// One write to the progress bar 进度条1 and what reading it back must give
// then, the same for every window: a position beyond the maximum is held at
// the maximum, and reading gives the held value; a maximum that shrinks
// below the position holds it too, and one that grows again does not bring
// back the position that was cut.
struct ProgressStep {
    bool setsMaximum;  // else the position
    int value;
    int position;      // read back afterwards
    int maximum;
};

inline std::vector<ProgressStep> ProgressContractSteps()
{
    return {
        {true, 10, 0, 10},  {false, 15, 10, 10}, {false, 4, 4, 10},   {true, 3, 3, 3},    {true, 20, 3, 20},
        {false, 20, 20, 20}, {false, 21, 20, 20}, {true, 0, 0, 0},    {false, 1, 0, 0},   {true, 5, 0, 5},
    };
}

inline std::string Describe(ProgressStep const& step, int index)
{
    return "step " + std::to_string(index) + ": " + (step.setsMaximum ? "maximum " : "position ") +
           std::to_string(step.value);
}

}  // namespace testing_support
