' sample-allocation.vbs - the Allocate routine of the sample application.
'
' Corporate's rent is shared by the base entities of Group by headcount: each
' receives Rent x its Headcount / Group's Headcount in RentAlloc, in its own
' currency, and Corporate's RentOffset takes the rent back. Run it for
' Corporate's data unit, where the rent is booked:
'
'   scripts/qxvhost run samples/sample-allocation.vbs --entity Corporate
'
' The host prints what the data buffer received, entity by entity. In place
' of "[Base]" the third argument may name an entity member list of
' sample-memberlists.vbs, such as "RentSharers"; QX.Entity.Sum then sums over
' that list.
Option Explicit

Sub Allocate()
    QX.Alloc "A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None", "E#Group.A#RentAlloc", "[Base]", "A#Headcount / QX.Entity.Sum(""A#Headcount"")", "A#RentOffset"
End Sub
