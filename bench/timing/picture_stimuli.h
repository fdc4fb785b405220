// Stimulus pictures for a run with picture stimuli (--pictures), written at run time into the
// run's working folder.
#pragma once

#include <string>

namespace kolt::timing_bench {

// Writes a JPEG like a photograph: a soft gradient in its set's colour with a lighter patch
// placed by `seed`, under fine grain, which the JPEG keeps (a large file that takes a while to
// decode, as a camera's does). Set 1's pictures are bluish, set 2's greenish, so that the bench
// tells their sets apart on the screen by their mean colour. Returns an error text, empty when
// written.
std::string Write_Stimulus_Picture(const std::string& path, int set, unsigned seed, int width,
                                   int height);

}  // namespace kolt::timing_bench
