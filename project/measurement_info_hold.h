// While a project archive is read, a measurement header whose last holder lets go is kept until the read
// ends: the archive may still name it (a later record can refer back to it), and a header deleted then
// would be handed out freed. A header that gains a holder again stays; the others go when the outermost
// hold on the thread ends.
#pragma once

class CMeasurementInfoHold {
public:
    CMeasurementInfoHold();
    ~CMeasurementInfoHold();
    CMeasurementInfoHold(const CMeasurementInfoHold&) = delete;
    CMeasurementInfoHold& operator=(const CMeasurementInfoHold&) = delete;
};
