// The stimulus pictures checked in processes of the program's own (check_process.h): each
// process reads a picture's file, decodes it at the size the blocks' picture box has on this
// monitor, under a memory limit and a time limit for each picture, and hands the decoded
// picture back with what it took. The program decodes no picture file itself: what it holds for
// the session is only what a bounded check decoded.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>

#include "platform/picture_check.h"
#include "ui/checks/check_process.h"
#include "ui/pictures/stimulus_pictures.h"

namespace kolt {

// A picture's time in its check: Picture_Check_Ms, Picture_Check_Clock_Factor
// (check_process.h). A session holds at most 48 pictures (four lists of twelve).
inline constexpr int Most_Stimulus_Pictures = 48;
// What a check may take beyond its start-up is the file's bytes (80 MB at most: a 24-megapixel
// PNG), a picture decoded whole (128 MB) and this much for its decoder's own arrays. A progressive
// JPEG keeps every coefficient while it decodes, decoded at any size: 3 bytes a pixel with colour
// halved (4:2:0), 6 with full colour (4:4:4), 8 in CMYK, so the 272 MB in all (80, 128 and these
// 64) take a 24-megapixel photo of any of them (the most measured: 170 MB for a 4:4:4 one of 23
// MB), and refuse only larger CMYK ones.
inline constexpr std::size_t Picture_Decoder_Bytes = std::size_t{64} * 1024 * 1024;
// The most checks that run at once, whatever the number of processors.
inline constexpr int Most_Picture_Checks = 8;

class Qt_Picture_Check final : public Picture_Check {
  public:
    explicit Qt_Picture_Check(Stimulus_Pictures& held, int limit_ms = Picture_Check_Ms)
        : held_(held), limit_ms_(limit_ms) {}
    std::vector<Picture_Result> Try(const std::vector<std::string>& paths) override;
    // The window on which the blocks' picture boxes will show: pictures are decoded at their
    // size on it. Without one, pictures are held as they are.
    void Set_View(QWidget* view) { view_ = view; }
    // How many decodings the checks of the last `Try` made.
    int Decodings() const { return decodings_; }

  private:
    QSize Box_Size() const;
    Stimulus_Pictures& held_;
    int limit_ms_;
    QPointer<QWidget> view_;
    int decodings_ = 0;
};

// The checks at once for `pictures` pictures: one for each processor the program may run on, at
// most Most_Picture_Checks, and no more than there are pictures. The program itself only waits
// meanwhile: its window answers between the checks' answers, which take it a moment each.
int Picture_Checks_At_Once(std::size_t pictures);

// The hidden argument that starts the program as a picture check, and the check's own main()
// (Run_Check_Main passes it what follows the flag).
inline constexpr const char* Picture_Check_Flag = "--kolt-picture-check";
int Run_Picture_Check(int argc, char** argv);

}  // namespace kolt
