// A read cell's no-data test: the status bit 0x02 or the all-ones double says
// it alone. The in-memory server always answers both together, so the rows
// here are where either half is seen apart.
#include "QxTestSupport.h"
#include "QxvDSData.h"

namespace {

TEST(CellNoData, EitherTheStatusBitOrTheValueSaysNoData) {
  struct Row {
    LONG status;
    DOUBLE value;
    bool noData;
  } rows[] = {
      {0x02, 5.0, true},          {0x22, 0.0, true},    {0xFF, -1.0, true},  {0x00, QxNoData(), true},
      {0x20, QxNoData(), true},   {0x00, 0.0, false},   {0x20, 5.0, false},  {0x10, -0.0, false},
      {0x80 | 0x10 | 0x01, 1.0, false}, {0xFD, 7.5, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << r.status << " value " << r.value);
    EXPECT_EQ(QxvCellHoldsNoData(r.status, r.value), r.noData);
  }
  EXPECT_EQ(kQxvStatusNoData, 0x02) << "the status a clear writes and a read of an empty cell answers";
}

}  // namespace
