' sample-status-rules.vbs - a Calculate routine that asks about the state of
' cells and data units and writes messages of its own.
'
' Run it with `scripts/qxvhost run samples/sample-status-rules.vbs`: the host runs it
' for Actual, 2025, Jan, East and prints, after the cells, what the error
' handler received, by kind: the routine's own messages and, because the
' routine switches debug information on, the summary of the routine.
Option Explicit

Sub Calculate()
    QX.LogDebugInfo

    ' Calculation and review status (samples/sample-status.txt).
    QX.CalcStatus ""
    QX.CalcStatus "P#Mar"
    QX.ReviewStatus "A#Sales.C1#Widgets"
    QX.ReviewStatusUsingPhaseID "A#ICReceivables.I#Germany", 2
    QX.GetSubmissionPhase "A#ICReceivables.I#Germany"
    QX.GetCellType "A#Cash"

    ' Cell texts and line items (samples/sample-data.txt).
    QX.ContainsCellText "A#Sales.C1#Widgets"
    QX.GetCellText "A#Sales.C1#Widgets"
    QX.GetNumLID "A#OpEx.C1#Widgets"

    ' Who runs the routine, and for which task.
    QX.GetUser
    QX.GetTask

    ' Messages of the routine's own.
    QX.LogInfo "Status checked"
    QX.LogWarning "March still needs a calculation"

    ' A cell written, so that the summary counts one call to SetData.
    QX.SetDataWithPOV "W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None", 1500.5, False
End Sub
