' sample-exp.vbs - typical expression statements for the sample application.
'
' `scripts/qxvhost run samples/sample-exp.vbs` runs Sub Calculate for Actual, 2025,
' Jan, East in East's own currency and prints the cells it writes;
' `--routine StatementDataUnit` runs the second routine under rules function 7,
' where each statement's destination names the data unit it writes (another
' sub-cube's through the data buffer). scripts/run-sample runs both.
Option Explicit

Sub Calculate()
    ' Copy an account: every Sales cell of the data unit (one per product) into Forecast.
    QX.Exp "A#Forecast = A#Sales"

    ' A constant into an open custom: one cell for each product below the account's Custom1 top.
    QX.Exp "A#SalesVariance.C2#None.C3#None.C4#None = 250"

    ' One cell named in full, and its absolute value into another account.
    QX.Exp "A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None = -1500.5"
    QX.ABSExp "A#RentAlloc = A#Rent"

    ' An embedded function, evaluated before the statement: the current period's number.
    QX.Exp "A#SalesPerEntity.I#[ICP None].C1#None.C2#None.C3#None.C4#None = QX.Period.Number"
End Sub

Sub StatementDataUnit()
    ' February of East: its own Sales of Widgets into its Forecast.
    QX.Exp "P#Feb.A#Forecast.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None = A#Sales.C1#Widgets"

    ' Germany in its own currency: every Sales cell of its January into Forecast.
    QX.Exp "E#Germany.V#<Entity Currency>.A#Forecast = A#Sales"
End Sub
