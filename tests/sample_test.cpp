#include "support.h"

// The shipped sample is what `mk3do sample` writes: regenerating it must
// give the same bytes.
TEST(Sample, IsWhatTheGeneratorWrites) {
    Bytes shipped = ReadBytes(SAMPLE_DIR "/model.3do");
    EXPECT_EQ(shipped.size(), 656u);
    EXPECT_TRUE(shipped == SampleModel()) << "run: mk3do sample sample/model.3do";
}
