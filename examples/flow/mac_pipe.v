// A small pipelined datapath for the flow's example and its test: operands
// registered, multiplied, then accumulated, subtracted, mixed or loaded as
// the registered operation says, and compared, over three register stages.
module mac_pipe #(parameter W = 16) (
  input clk,
  input rst,
  input [W-1:0] a,
  input [W-1:0] b,
  input [1:0] op,
  output reg [2*W-1:0] acc,
  output reg flag
);
  reg [W-1:0] ra, rb;
  reg [1:0] rop, pop;
  reg [2*W-1:0] prod;
  always @(posedge clk) begin
    if (rst) begin
      ra <= 0; rb <= 0; rop <= 0; prod <= 0; pop <= 0; acc <= 0; flag <= 0;
    end else begin
      ra <= a;
      rb <= b;
      rop <= op;
      prod <= ra * rb;
      pop <= rop;
      case (pop)
        2'd0: acc <= acc + prod;
        2'd1: acc <= acc - prod;
        2'd2: acc <= acc ^ prod;
        default: acc <= prod;
      endcase
      flag <= acc > prod;
    end
  end
endmodule
